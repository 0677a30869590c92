#include "captures/cleanup.hpp"

#include <system_error>

#include "base/thread.hpp"
#include "captures/log.hpp"

namespace velnor::captures {

Cleanup::Cleanup(CaptureStore store) {
  try {
    thread_ = start_thread("capture-cleanup", [store = std::move(store)](std::stop_token stop) {
      do {
        store.sweep();
      } while (sleep_unless_stopped(stop, kInterval));
    });
  } catch (const std::system_error& error) {
    kLog.error("captures: cleanup sweep not started: {}", error.what());
  }
}

}  // namespace velnor::captures
