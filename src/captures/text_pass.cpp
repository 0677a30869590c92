#include "captures/text_pass.hpp"

#include <algorithm>

namespace velnor::captures::ocr {

std::optional<TextLine> in_crop(const TextLine& line, const image::PixelRect& crop) {
  const auto [x, y, w, h] = line.bbox;
  if (w <= 0 || h <= 0) return std::nullopt;
  const std::int64_t cx = crop.x, cy = crop.y, cw = crop.width, ch = crop.height;
  const std::int64_t iw = std::max<std::int64_t>(0, std::min(cx + cw, x + w) - std::max(x, cx));
  const std::int64_t ih = std::max<std::int64_t>(0, std::min(cy + ch, y + h) - std::max(y, cy));
  if (static_cast<double>(iw) * static_cast<double>(ih) / (static_cast<double>(w) * static_cast<double>(h)) < 0.5) {
    return std::nullopt;
  }
  TextLine shown = line;
  shown.bbox = {std::max(x, cx) - cx, std::max(y, cy) - cy, iw, ih};
  shown.clipped = iw != w || ih != h;
  return shown;
}

std::optional<TextPass> pass_in_crop(const TextPass& pass, const image::PixelRect& crop) {
  TextPass kept{.engine = pass.engine, .lines = {}};
  for (const TextLine& line : pass.lines) {
    if (auto shown = in_crop(line, crop)) kept.lines.push_back(std::move(*shown));
  }
  if (kept.lines.empty()) return std::nullopt;
  return kept;
}

std::optional<TextPass> pass_outside(const TextPass& pass, std::span<const Box> regions) {
  if (regions.empty()) return pass;
  const auto overlaps = [](const Box& a, const Box& b) {
    return a[2] > 0 && a[3] > 0 && b[2] > 0 && b[3] > 0 && b[0] < a[0] + a[2] && a[0] < b[0] + b[2] &&
           b[1] < a[1] + a[3] && a[1] < b[1] + b[3];
  };
  TextPass kept{.engine = pass.engine, .lines = {}};
  for (const TextLine& line : pass.lines) {
    if (std::ranges::none_of(regions, [&](const Box& region) { return overlaps(line.bbox, region); })) {
      kept.lines.push_back(line);
    }
  }
  if (kept.lines.empty()) return std::nullopt;
  return kept;
}

}  // namespace velnor::captures::ocr
