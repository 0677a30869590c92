#pragma once

#include <thread>

#include "captures/store.hpp"

namespace velnor::captures {

/// The thread "capture-cleanup": sweeps the archive at once, then every six hours. Ending this object wakes it from its
/// sleep and joins it; a sweep in progress finishes first.
class Cleanup {
 public:
  static constexpr std::chrono::seconds kInterval{21'600};

  /// When the thread can't be started, says so in the log and goes on without it.
  explicit Cleanup(CaptureStore store);

 private:
  std::jthread thread_;
};

}  // namespace velnor::captures
