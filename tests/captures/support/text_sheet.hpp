#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "image/pixels.hpp"

namespace velnor::testing {

/// Text on white, or on panels of other colours, drawn by Pango, so that a test knows every line and where its ink
/// lies.
struct TextSheet {
  struct Line {
    std::string text;
    std::array<int, 2> at;            ///< left and top of its layout
    std::uint32_t colour = 0x1a1a1a;  ///< 0xRRGGBB
    std::string font;                 ///< the sheet's when empty
  };
  /// A rectangle of one colour under the text, or the ellipse within it, as an icon is.
  struct Panel {
    std::array<int, 4> box;    ///< x, y, width, height
    std::uint32_t colour = 0;  ///< 0xRRGGBB
    bool round = false;
  };
  struct Drawn {
    std::string text;
    std::array<std::int64_t, 4> box;  ///< of its ink: x, y, width, height
  };

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Panel> panels;
  std::vector<Line> lines;
  std::string font = "DejaVu Sans 16px";

  std::pair<image::RgbaImage, std::vector<Drawn>> render() const;
  /// The picture as a PNG.
  std::pair<std::string, std::vector<Drawn>> render_png() const;
};

}  // namespace velnor::testing
