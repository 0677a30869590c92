#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace velnor::platform::gtk {

/// A box of pixels: left and top inclusive, right and bottom exclusive.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const PixelBox&) const = default;
};

/// The smallest box that holds every pixel that differs between two pictures of `width` × `height`, rows `stride`
/// bytes apart and four bytes a pixel; nothing when they are alike, and all of it when either doesn't hold its size.
std::optional<PixelBox> changed_box(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                                    int width, int height, int stride);

}  // namespace velnor::platform::gtk
