#include "capture/backend.hpp"

#include "base/thread.hpp"

namespace velnor::capture {

std::string CaptureError::text() const {
  switch (kind) {
    case Kind::unsupported: return "screen capture is not supported on this system";
    case Kind::permission: return "screen recording permission not granted";
    case Kind::unavailable: return "the requested source is unavailable";
    case Kind::backend: break;
  }
  return "capture failed: " + detail;
}

CaptureResult<std::jthread> start_capture_thread(std::string name,
                                                 std::move_only_function<void(std::stop_token)> body) {
  try {
    return start_thread(std::move(name), std::move(body));
  } catch (const std::system_error& error) {
    return std::unexpected(CaptureError{CaptureError::Kind::backend, error.what()});
  }
}

}  // namespace velnor::capture
