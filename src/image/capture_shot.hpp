#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "image/pixels.hpp"

/// Captured frames as PNG files. A crop is clamped to the frame; without one, the whole frame is taken.
namespace velnor::image {

/// Encoded as quickly as possible, for a picture that the operator is waiting to see.
Result<std::string> preview_png(const BgraView& frame);

Result<std::string> frame_to_png_rect(const BgraView& frame, std::optional<PixelRect> rect);
/// A region that covers no pixel counts as none.
Result<std::string> frame_to_png(const BgraView& frame, std::optional<Region> region);

/// What is laid over a capture, in this order. Both are placed in the full frame, whatever the crop.
struct FlattenLayers {
  struct Mark {
    RgbaImage sprite;
    Origin origin;
  };

  /// The pointer.
  std::optional<Mark> mark;
  /// The drawing, with its corner at the frame's.
  std::optional<RgbaImage> ink;
};

Result<std::string> composite_flattened_png(const BgraView& frame, const FlattenLayers& layers,
                                            std::optional<PixelRect> rect);

struct Reflattened {
  std::string clean;
  std::string flattened;
};

/// The picture without its layers and with them.
Result<Reflattened> reflatten_png(const RgbaImage& base, const FlattenLayers& layers, std::optional<PixelRect> rect);

}  // namespace velnor::image
