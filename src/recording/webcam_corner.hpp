#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/rect.hpp"
#include "capture/frame.hpp"
#include "recording/settings.hpp"

namespace velnor::recording {

/// One picture of the webcam: BGRA, rows of `width` × 4 bytes.
struct WebcamPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bgra;
};

using WebcamPicturePtr = std::shared_ptr<const WebcamPicture>;

/// Where the webcam shows on a frame, in its pixels. Its corner and sides are even, as NV12's chroma needs.
struct CornerBox {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const CornerBox&) const = default;
};

/// The box in the chosen corner of the recorded part of the frame (`crop`, in fractions of it; the whole without one),
/// a margin away from its edges. Its width is `size` of that part's width, and its shape the camera's (square for a
/// circle). Empty where it doesn't fit.
std::optional<CornerBox> place_corner(capture::PixelSize frame, const std::optional<Rect>& crop,
                                      const WebcamOverlayConfig& config, capture::PixelSize camera);

/// The webcam's picture made ready to be drawn into many frames of one format: scaled to fill the box, cut to the
/// shape, with the opacity in its alpha. For NV12, the chroma and its alpha are for each pair of pixels of each pair of
/// rows.
struct CornerStamp {
  CornerBox box;
  capture::CaptureFormat format = capture::CaptureFormat::nv12;
  CornerShape shape = CornerShape::rectangle;
  float opacity = 1;
  /// B, G, R for BGRA; Y for NV12. One value or three for each pixel of the box.
  std::vector<std::uint8_t> color;
  std::vector<std::uint8_t> alpha;
  /// NV12 only: Cb, Cr and their alpha, for each 2 × 2 block.
  std::vector<std::uint8_t> chroma;
  std::vector<std::uint8_t> chroma_alpha;
};

/// `previous`, when it has the same box, shape, opacity and format, lends its edge rather than having it worked out
/// again.
CornerStamp make_stamp(const WebcamPicture& picture, CornerBox box, CornerShape shape, float opacity,
                       capture::CaptureFormat format, const CornerStamp* previous = nullptr);

/// Makes `out` a copy of the frame with the stamp drawn in, in the memory that `out` already has. A stamp that doesn't
/// fit the frame is left out.
void stamp_into(capture::RawFrame& out, const capture::RawFrame& frame, const CornerStamp& stamp);
/// The same into a new frame.
capture::FramePtr stamped(const capture::RawFrame& frame, const CornerStamp& stamp);

}  // namespace velnor::recording
