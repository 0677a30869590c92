#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "image/pixels.hpp"

/// Text read off a capture, as the library keeps it in edit records and sidecars. Reading is strict: a line that breaks
/// the rules refuses the file that holds it.
namespace velnor::captures::ocr {

struct TextLine {
  std::string id;
  std::string text;
  /// [x, y, width, height] in pixels of the picture.
  std::array<std::int64_t, 4> bbox{};
  double confidence = 0;
  /// Cut off by the picture's edge.
  bool clipped = false;
  JSON_FIELDS_SNAKE(id, text, bbox, confidence, (clipped, if_true))

  bool operator==(const TextLine&) const = default;
};

struct TextPass {
  std::string engine;
  std::vector<TextLine> lines;
  JSON_FIELDS_SNAKE(engine, lines)

  bool operator==(const TextPass&) const = default;
};

/// [x, y, width, height] in pixels of the picture.
using Box = std::array<std::int64_t, 4>;

/// The part of the line that a crop shows, relative to the crop, when at least half of the line's area lies inside it;
/// `clipped` then tells whether any was cut off.
std::optional<TextLine> in_crop(const TextLine& line, const image::PixelRect& crop);
/// The lines that a crop shows, as `in_crop` makes them; none when no line is left.
std::optional<TextPass> pass_in_crop(const TextPass& pass, const image::PixelRect& crop);
/// The lines that no region overlaps (touching edges don't count; a box without area never overlaps); none when no line
/// is left, unless there are no regions, which leaves the pass as it is.
std::optional<TextPass> pass_outside(const TextPass& pass, std::span<const Box> regions);

}  // namespace velnor::captures::ocr
