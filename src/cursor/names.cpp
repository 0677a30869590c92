#include "cursor/names.hpp"

#include <algorithm>

#include "base/logging.hpp"

namespace velnor::cursor {
namespace {

constexpr logging::Logger kLog{"velnor::cursor_shape"};

constexpr std::size_t kGrid = 16;
constexpr std::size_t kMaxDistance = 24;

constexpr std::string_view kNamedCursors[] = {
    "default",  "text",        "vertical-text", "pointer",    "crosshair",    "grab",
    "grabbing", "ew-resize",   "ns-resize",     "w-resize",   "e-resize",     "n-resize",
    "s-resize", "not-allowed", "copy",          "alias",      "context-menu", "disappearing-item",
    "zoom-in",  "zoom-out",    "col-resize",    "row-resize", "help",         "progress",
};

/// The first pixel of a cell and the one after its last. In a small picture, neighbouring cells share a pixel.
std::pair<std::size_t, std::size_t> cell_span(std::size_t cell, std::size_t size) {
  const std::size_t begin = cell * size / kGrid;
  return {begin, std::max(begin + 1, (cell + 1) * size / kGrid)};
}

}  // namespace

std::optional<Fingerprint> fingerprint(const image::RgbaImage& bitmap) {
  if (!bitmap.valid()) return std::nullopt;
  Fingerprint covered;
  for (std::size_t cell = 0; cell < covered.size(); ++cell) {
    const auto [top, bottom] = cell_span(cell / kGrid, bitmap.height);
    const auto [left, right] = cell_span(cell % kGrid, bitmap.width);
    std::size_t alpha = 0;
    for (auto y = top; y < bottom; ++y) {
      for (auto x = left; x < right; ++x) alpha += bitmap.bytes[bitmap.offset(x, y) + 3];
    }
    covered[cell] = alpha / ((bottom - top) * (right - left)) >= 128;
  }
  return covered;
}

NameTable NameTable::read(platform::Cursor& system) {
  std::vector<Entry> entries;
  for (const std::string_view name : kNamedCursors) {
    if (const auto print = system.standard_shape(name).and_then(fingerprint))
      entries.push_back({std::string(name), *print});
  }
  kLog.debug("cursor name table: {} of AppKit's shapes", entries.size());
  return NameTable(std::move(entries));
}

std::optional<std::string> NameTable::resolve_name(const image::RgbaImage& bitmap) const {
  const auto print = fingerprint(bitmap);
  if (!print) return std::nullopt;
  const auto distance = [&](const Entry& entry) { return (entry.fingerprint ^ *print).count(); };
  const auto nearest = std::ranges::min_element(entries_, {}, distance);
  if (nearest == entries_.end() || distance(*nearest) > kMaxDistance) return std::nullopt;
  return nearest->name;
}

}  // namespace velnor::cursor
