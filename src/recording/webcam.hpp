#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "recording/webcam_corner.hpp"

namespace velnor::recording {

/// The webcam's picture as a page shows it.
struct WebcamPreview {
  std::string jpeg;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

/// Reads the webcam for the corner of recordings: the latest picture, 640 wide, and while a page looks, a JPEG preview
/// at most 12 times a second. It holds the camera open for as long as it lives.
class WebcamWorker {
 public:
  /// The camera with that id, or the system's default one. `preview_wanted` is asked for each picture, on GStreamer's
  /// threads.
  static Result<std::unique_ptr<WebcamWorker>> start(const std::optional<std::string>& device_id,
                                                     std::function<bool()> preview_wanted);
  ~WebcamWorker();

  const std::optional<std::string>& device_id() const;
  /// Empty before the first picture.
  WebcamPicturePtr picture() const;
  std::optional<WebcamPreview> preview() const;

 private:
  struct Parts;
  explicit WebcamWorker(std::unique_ptr<Parts> parts);

  std::unique_ptr<Parts> parts_;
};

}  // namespace velnor::recording
