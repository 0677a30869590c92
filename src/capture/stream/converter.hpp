#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "base/guarded.hpp"
#include "capture/frame.hpp"
#include "platform/screen.hpp"

namespace velnor::capture {

/// The largest even size of the same shape that fits the cap: never larger than `source`, but at least 2×2.
PixelSize fit_within(PixelSize source, std::optional<PixelSize> cap);

/// Turns one grabber's images, in their order, into frames. Only the rows that changed are scaled and converted, and a
/// frame's memory is used again once its last holder lets go.
class FrameConverter {
 public:
  /// An image is first cropped, at the right and the bottom, to whole cells of `grid`.
  FrameConverter(CaptureFormat format, PixelSize grid, std::optional<PixelSize> max_output);

  FramePtr convert(const platform::ScreenImage& image);

 private:
  using Spares = Guarded<std::vector<std::unique_ptr<RawFrame>>>;

  void adapt_to(PixelSize cropped);
  std::shared_ptr<RawFrame> blank_frame();
  platform::ScreenImage scale(const platform::ScreenImage& image);

  CaptureFormat format_;
  PixelSize grid_;
  std::optional<PixelSize> max_output_;

  PixelSize cropped_;
  PixelSize output_;
  std::vector<std::uint8_t> scaled_;
  std::shared_ptr<Spares> spares_;  ///< All of the output's size.
  FramePtr previous_;
};

}  // namespace velnor::capture
