#include "captures/text_boxes.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace velnor::captures::code {
namespace {

/// A box must be more than this share of the picture in both directions.
constexpr double kSmallest = 0.002;

/// In fractions of the picture, leaving out what is too small to pick.
std::vector<TextBox> scaled_to(std::vector<TextBox> boxes, std::uint32_t width, std::uint32_t height) {
  const double w = std::max<std::uint32_t>(width, 1);
  const double h = std::max<std::uint32_t>(height, 1);
  for (auto& box : boxes) box.rect = {box.rect[0] / w, box.rect[1] / h, box.rect[2] / w, box.rect[3] / h};
  std::erase_if(boxes, [](const TextBox& box) { return !(box.rect[2] > kSmallest && box.rect[3] > kSmallest); });
  return boxes;
}

}  // namespace

void collect_text(const ax::UiNode& node, const std::string& window, std::vector<TextBox>& out) {
  if (!node.covered && node.value && !text::trim(*node.value).empty()) {
    const auto& [x, y, w, h] = node.bbox;
    out.push_back({.id = window + "#" + node.id,
                   .text = *node.value,
                   .rect = {double(x), double(y), double(w), double(h)},
                   .truncated = node.value_len.has_value()});
  }
  for (const auto& child : node.children) collect_text(child, window, out);
}

std::vector<TextBox> text_boxes(const ax::UiPass& pass, std::uint32_t width, std::uint32_t height) {
  std::vector<TextBox> boxes;
  for (const auto& window : pass.windows) collect_text(window.root, window.id, boxes);
  return scaled_to(std::move(boxes), width, height);
}

std::vector<TextBox> line_boxes(const ocr::TextPass& pass, std::uint32_t width, std::uint32_t height) {
  std::vector<TextBox> boxes;
  for (const auto& line : pass.lines) {
    const auto& [x, y, w, h] = line.bbox;
    boxes.push_back({.id = line.id, .text = line.text, .rect = {double(x), double(y), double(w), double(h)}});
  }
  return scaled_to(std::move(boxes), width, height);
}

}  // namespace velnor::captures::code
