#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.hpp"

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

}  // namespace velnor::captures::ocr
