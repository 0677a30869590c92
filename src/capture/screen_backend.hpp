#pragma once

#include "capture/backend.hpp"
#include "capture/geometry.hpp"
#include "capture/source_id.hpp"
#include "platform/screen.hpp"

namespace velnor::capture {

/// Captures the real screen, which must outlive every stream.
class ScreenCaptureBackend final : public CaptureBackend {
 public:
  ScreenCaptureBackend(platform::Screen& screen, Geometry geometry) : screen_(screen), geometry_(geometry) {}

  CapturePermission permission() override;
  bool request_permission() override;
  std::vector<protocol::MediaSource> list_sources() override;
  std::vector<protocol::MediaSource> list_windows() override;
  CaptureResult<std::jthread> start_raw_stream(std::string_view source, const StreamOptions& options,
                                               FrameSink sink) override;
  CaptureResult<FramePtr> capture_frame(std::string_view source, const StreamOptions& options) override;

 private:
  CaptureResult<SourceId> resolve(std::string_view source);

  platform::Screen& screen_;
  Geometry geometry_;
};

}  // namespace velnor::capture
