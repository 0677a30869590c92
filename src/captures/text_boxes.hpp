#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ax/ui_pass.hpp"
#include "base/json.hpp"
#include "captures/text_pass.hpp"

/// Pieces of on-screen text that the crop page offers for a code sheet: a capture's accessibility elements, and the
/// lines read off its picture.
namespace velnor::captures::code {

struct TextBox {
  /// "<window id>#<node id>" for an element, the line's id ("t1", …) for recognised text.
  std::string id;
  /// As the element or line has it, spaces kept.
  std::string text;
  /// [x, y, width, height] as fractions of the picture.
  std::array<double, 4> rect{};
  /// The element's value was cut when it was read.
  bool truncated = false;
  JSON_FIELDS(id, text, rect, (truncated, if_true))

  bool operator==(const TextBox&) const = default;
};

/// Every element that isn't covered and whose value isn't blank, windows in order and each tree node before its
/// children, leaving out boxes no more than 0.2 % of the picture wide or high.
std::vector<TextBox> text_boxes(const ax::UiPass& pass, std::uint32_t width, std::uint32_t height);

/// The lines of a pass in their order, never truncated, left out by the same size rule as the elements.
std::vector<TextBox> line_boxes(const ocr::TextPass& pass, std::uint32_t width, std::uint32_t height);

/// Appends the node's box in pixels, and those of the nodes below it.
void collect_text(const ax::UiNode& node, const std::string& window, std::vector<TextBox>& out);

}  // namespace velnor::captures::code
