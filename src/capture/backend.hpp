#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "capture/frame.hpp"
#include "protocol/records.hpp"

namespace velnor::capture {

struct CapturePermission {
  bool supported = false;
  bool granted = false;
  JSON_FIELDS(supported, granted)
};

struct CaptureError {
  enum class Kind { unsupported, permission, unavailable, backend };

  Kind kind = Kind::backend;
  std::string detail;  ///< Only for `backend`.

  std::string text() const;
};

template <class T>
using CaptureResult = Result<T, CaptureError>;

/// Takes a frame, and says whether it wants more.
using FrameSink = std::move_only_function<bool(FramePtr)>;

/// `start_thread`, with the system's refusal as an error.
CaptureResult<std::jthread> start_capture_thread(std::string name, std::move_only_function<void(std::stop_token)> body);

/// Where all the host's screen pixels come from. Any thread may call. Only a source id exactly as it is listed names a
/// source.
class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;

  virtual CapturePermission permission() = 0;
  virtual bool request_permission() = 0;

  /// The displays. Like `list_windows`, empty without support or permission.
  virtual std::vector<protocol::MediaSource> list_sources() = 0;
  /// The windows that are worth sharing, front to back.
  virtual std::vector<protocol::MediaSource> list_windows() = 0;

  /// Starts the thread that calls `sink`, with the picture as it is and then whenever it changes. It ends when it is
  /// asked to stop, when the sink declines or when the source is gone, and destroys the sink as it does.
  virtual CaptureResult<std::jthread> start_raw_stream(std::string_view source, const StreamOptions& options,
                                                       FrameSink sink) = 0;
  virtual CaptureResult<FramePtr> capture_frame(std::string_view source, const StreamOptions& options) = 0;
};

}  // namespace velnor::capture
