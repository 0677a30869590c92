#pragma once

#include <algorithm>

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
  std::uint32_t bar = 0;     ///< columns of a scroll bar beside the page, from top to bottom of the view
  bool bar_on_left = false;
  std::uint32_t track = 0;  ///< of the bar's columns, those nearest the page that its thumb and arrows leave plain

  std::uint32_t window() const { return height - header - footer; }
  std::uint32_t page_row(std::uint32_t row) const { return period ? row % period : row; }
  std::uint32_t page_width() const { return width - bar; }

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
    if (bar > 0) paint_bar(picture, offset);
    return picture;
  }

  /// A light track with an arrow at each end and a darker thumb that moves down as the page does.
  void paint_bar(RgbaImage& picture, std::uint32_t offset) const {
    constexpr std::uint32_t kArrow = 8, kThumb = 20;
    const std::uint32_t travel = height - 2 * kArrow - kThumb;
    const std::uint32_t last = rows - window();
    const std::uint32_t thumb = kArrow + (last ? std::min(offset, last) * travel / last : 0);
    for (std::uint32_t y = 0; y < height; ++y) {
      const bool arrow = y < kArrow || y >= height - kArrow;
      const std::uint8_t shade = arrow ? 60 : y >= thumb && y < thumb + kThumb ? 160 : 220;
      for (std::uint32_t i = 0; i < bar; ++i) {
        std::uint8_t* p = picture.bytes.data() + picture.offset(bar_on_left ? i : width - 1 - i, y);
        p[0] = p[1] = p[2] = i == 0 || i >= bar - track ? 220 : shade;
        p[3] = 255;
      }
    }
  }

  /// The whole page between its header and footer, as stitching should give it: without the scroll bar.
  RgbaImage whole() const {
    const std::uint32_t total = header + rows + footer;
    RgbaImage picture{width, total, image::Bytes(std::size_t{width} * total * 4)};
    for (std::uint32_t y = 0; y < header; ++y) paint_row(picture, y, 1, y);
    for (std::uint32_t y = 0; y < rows; ++y) paint_row(picture, header + y, 3, page_row(y));
    for (std::uint32_t y = 0; y < footer; ++y) paint_row(picture, header + rows + y, 2, height - footer + y);
    return image::crop(picture, {bar_on_left ? bar : 0, 0, page_width(), total});
  }
};

}  // namespace velnor::testing
