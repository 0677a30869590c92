#include "placeholder.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velnor::camera_service {

void Placeholder::fill(std::span<std::uint8_t> frame, int width, int height, int bytes_per_row) {
  if (frame.empty()) return;
  const auto picture = this->frame(width, height, bytes_per_row);
  std::memcpy(frame.data(), picture.data(), std::min(frame.size(), picture.size()));
}

std::span<const std::uint8_t> Placeholder::frame(int width, int height, int bytes_per_row) {
  if (width != width_ || height != height_ || bytes_per_row != bytes_per_row_) draw(width, height, bytes_per_row);
  return cached_;
}

void Placeholder::draw(int width, int height, int bytes_per_row) {
  const std::size_t row_bytes = std::max(bytes_per_row, 0);
  std::vector<std::uint8_t> drawn(row_bytes * std::max(height, 0), 0);
  const double last_row = std::max(height, 2) - 1;
  for (int y = 0; y < height; ++y) {
    const double t = y / last_row;
    // std::round takes halves away from zero.
    const auto blue = static_cast<std::uint8_t>(std::round(20 - 10 * t));
    const auto green = static_cast<std::uint8_t>(std::round(10 + t));
    const auto red = static_cast<std::uint8_t>(std::round(122 - 107 * t));
    std::uint8_t* row = drawn.data() + y * row_bytes;
    for (int x = 0; x < width && 4 * x + 3 < bytes_per_row; ++x) {
      row[4 * x] = blue;
      row[4 * x + 1] = green;
      row[4 * x + 2] = red;
      row[4 * x + 3] = 255;
    }
  }
  cached_ = std::move(drawn);
  width_ = width;
  height_ = height;
  bytes_per_row_ = bytes_per_row;
}

}  // namespace velnor::camera_service
