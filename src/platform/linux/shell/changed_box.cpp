#include "platform/linux/shell/changed_box.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velnor::platform::gtk {
namespace {

/// The first and one past the last pixel of a row that differ.
std::pair<int, int> changed_span(const std::uint8_t* before, const std::uint8_t* after, int width) {
  int left = 0;
  while (left < width && std::memcmp(before + 4 * left, after + 4 * left, 4) == 0) ++left;
  int right = width;
  while (right > left && std::memcmp(before + 4 * (right - 1), after + 4 * (right - 1), 4) == 0) --right;
  return {left, right};
}

}  // namespace

std::optional<PixelBox> changed_box(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                                    int width, int height, int stride) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  if (stride < 4 * width || before.size() < size || after.size() < size) return PixelBox{0, 0, width, height};
  std::optional<PixelBox> box;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* was = before.data() + static_cast<std::size_t>(y) * stride;
    const std::uint8_t* is = after.data() + static_cast<std::size_t>(y) * stride;
    if (std::memcmp(was, is, static_cast<std::size_t>(4 * width)) == 0) continue;
    const auto [left, right] = changed_span(was, is, width);
    if (!box) box = PixelBox{left, y, right, y + 1};
    box->left = std::min(box->left, left);
    box->right = std::max(box->right, right);
    box->bottom = y + 1;
  }
  return box;
}

}  // namespace velnor::platform::gtk
