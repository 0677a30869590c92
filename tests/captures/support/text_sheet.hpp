#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "image/pixels.hpp"

namespace velnor::testing {

/// Dark text on white, drawn by Pango, so that a test knows every line and where its ink lies.
struct TextSheet {
  struct Line {
    std::string text;
    std::array<int, 2> at;  ///< left and top of its layout
  };
  struct Drawn {
    std::string text;
    std::array<std::int64_t, 4> box;  ///< of its ink: x, y, width, height
  };

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Line> lines;
  std::string font = "DejaVu Sans 16px";

  std::pair<image::RgbaImage, std::vector<Drawn>> render() const;
  /// The picture as a PNG.
  std::pair<std::string, std::vector<Drawn>> render_png() const;
};

}  // namespace velnor::testing
