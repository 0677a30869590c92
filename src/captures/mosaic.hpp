#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/enum_names.hpp"
#include "image/pixels.hpp"

/// Redaction baked into RGBA frames: regions that are pixelated or blurred and may be washed with a colour. Only red,
/// green and blue change; every pixel keeps its alpha.
namespace velnor::captures {

namespace annot {

enum class MosaicEffect { mosaic, blur };
ENUM_NAMES(MosaicEffect, "mosaic", "blur")

}  // namespace annot

namespace mosaic {

/// A corner in frame pixels.
using Corner = std::array<double, 2>;
using Quad = std::array<Corner, 4>;

/// One region in frame pixels. `cell` is the block size of a mosaic (at least 2 is used) or the strength of a blur (at
/// least 3 is used); `scrim` is how far the result is washed towards `color`, 0 to 1.
struct MosaicRegion {
  Quad quad{};
  double cell = 0;
  annot::MosaicEffect effect = annot::MosaicEffect::mosaic;
  float scrim = 0;
  std::array<std::uint8_t, 3> color{};
};

/// Whether (x, y) lies inside the quadrilateral or on its edge, whichever way round its corners go.
bool contains(const Quad& quad, double x, double y);

/// Applies the regions in order, each over the result of those before it. A region that is degenerate, not finite or
/// outside the frame does nothing, and a buffer too short for the frame is left as it is.
void apply(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
           std::span<const MosaicRegion> regions);

/// A box-averaged, opaque copy whose longer side is `longest`; a plain copy when there is nothing to shrink.
image::RgbaImage downscale(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                           std::uint32_t longest);

}  // namespace mosaic
}  // namespace velnor::captures
