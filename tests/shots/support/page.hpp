#pragma once

#include "image/pixels.hpp"

namespace velnor::testing {

using image::RgbaImage;

/// Deterministic noise: every row of a page differs from every other, and rows tell a lot.
inline std::uint8_t noise(std::uint32_t seed, std::uint32_t row, std::uint32_t x, int channel) {
  std::uint32_t v =
      seed * 0x9e3779b9u ^ row * 0x85ebca6bu ^ x * 0xc2b2ae35u ^ static_cast<std::uint32_t>(channel) * 0x27d4eb2fu;
  v ^= v >> 15;
  v *= 0x2c1b3c6du;
  v ^= v >> 12;
  return static_cast<std::uint8_t>(v >> 8);
}

inline void paint_row(RgbaImage& picture, std::uint32_t y, std::uint32_t seed, std::uint32_t row) {
  for (std::uint32_t x = 0; x < picture.width; ++x) {
    std::uint8_t* p = picture.bytes.data() + picture.offset(x, y);
    for (int c = 0; c < 3; ++c) p[c] = noise(seed, row, x, c);
    p[3] = 255;
  }
}

/// A scrolled view of a long page: a fixed header and footer around the page's rows from `offset`.
struct Page {
  std::uint32_t width = 100;
  std::uint32_t height = 200;
  std::uint32_t header = 20;
  std::uint32_t footer = 15;
  std::uint32_t rows = 600;  ///< of the page itself
  std::uint32_t period = 0;  ///< when set, the page repeats itself every that many rows

  std::uint32_t window() const { return height - header - footer; }
  std::uint32_t page_row(std::uint32_t row) const { return period ? row % period : row; }

  RgbaImage tile(std::uint32_t offset) const {
    RgbaImage picture{width, height, image::Bytes(std::size_t{width} * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y) {
      if (y < header) {
        paint_row(picture, y, 1, y);
      } else if (y >= height - footer) {
        paint_row(picture, y, 2, y);
      } else {
        paint_row(picture, y, 3, page_row(offset + y - header));
      }
    }
    return picture;
  }

  /// The whole page between its header and footer, as stitching should give it.
  RgbaImage whole() const {
    const std::uint32_t total = header + rows + footer;
    RgbaImage picture{width, total, image::Bytes(std::size_t{width} * total * 4)};
    for (std::uint32_t y = 0; y < header; ++y) paint_row(picture, y, 1, y);
    for (std::uint32_t y = 0; y < rows; ++y) paint_row(picture, header + y, 3, page_row(y));
    for (std::uint32_t y = 0; y < footer; ++y) paint_row(picture, header + rows + y, 2, height - footer + y);
    return picture;
  }
};

}  // namespace velnor::testing
