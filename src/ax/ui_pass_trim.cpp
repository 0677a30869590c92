#include "ax/ui_pass_trim.hpp"

#include <algorithm>
#include <limits>

namespace velnor::ax {
namespace {

// Boxes come from files: sums are taken wide enough that no value overflows.
using Wide = __int128;

bool overlaps(const PixelBox& box, const PixelBox& crop) {
  const auto [bx, by, bw, bh] = box;
  const auto [cx, cy, cw, ch] = crop;
  return bx < Wide{cx} + cw && by < Wide{cy} + ch && Wide{bx} + bw > cx && Wide{by} + bh > cy;
}

bool covers(const PixelBox& rect, const PixelBox& box) {
  const auto [rx, ry, rw, rh] = rect;
  const auto [bx, by, bw, bh] = box;
  return rw > 0 && rh > 0 && bx >= rx && by >= ry && Wide{rx} + rw >= Wide{bx} + bw && Wide{ry} + rh >= Wide{by} + bh;
}

/// `a - b`, held at the limits.
std::int64_t minus(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

template <class Trim>
std::optional<UiPass> trimmed(const UiPass& pass, Trim trim) {
  UiPass kept{.engine = pass.engine};
  for (const UiWindow& window : pass.windows) {
    if (auto root = trim(window)) kept.windows.push_back(*std::move(root));
  }
  if (kept.windows.empty()) return std::nullopt;
  return kept;
}

}  // namespace

std::optional<UiNode> node_in_crop(const UiNode& node, const PixelBox& crop) {
  std::vector<UiNode> children;
  for (const UiNode& child : node.children) {
    if (auto kept = node_in_crop(child, crop)) children.push_back(*std::move(kept));
  }
  const auto [bx, by, bw, bh] = node.bbox;
  const bool outside = bw < 1 || bh < 1 || !overlaps(node.bbox, crop);
  if (outside && children.empty()) return std::nullopt;
  UiNode kept = node;
  kept.children = std::move(children);
  kept.bbox = {minus(bx, crop[0]), minus(by, crop[1]), bw, bh};
  kept.covered = node.covered || outside;
  return kept;
}

std::optional<UiPass> pass_in_crop(const UiPass& pass, const PixelBox& crop) {
  return trimmed(pass, [&](const UiWindow& window) -> std::optional<UiWindow> {
    auto root = node_in_crop(window.root, crop);
    if (!root) return std::nullopt;
    const auto [x, y, width, height] = window.bbox;
    return UiWindow{
        window.id, window.app, window.title, {minus(x, crop[0]), minus(y, crop[1]), width, height}, *std::move(root)};
  });
}

std::optional<UiNode> node_outside(const UiNode& node, std::span<const PixelBox> rects) {
  if (std::ranges::any_of(rects, [&](const PixelBox& rect) { return covers(rect, node.bbox); })) return std::nullopt;
  UiNode kept = node;
  kept.children.clear();
  for (const UiNode& child : node.children) {
    if (auto survives = node_outside(child, rects)) kept.children.push_back(*std::move(survives));
  }
  return kept;
}

std::optional<UiPass> pass_outside(const UiPass& pass, std::span<const PixelBox> rects) {
  if (rects.empty()) return pass;
  return trimmed(pass, [&](const UiWindow& window) -> std::optional<UiWindow> {
    auto root = node_outside(window.root, rects);
    if (!root) return std::nullopt;
    UiWindow kept = window;
    kept.root = *std::move(root);
    return kept;
  });
}

}  // namespace velnor::ax
