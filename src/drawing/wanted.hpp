#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/rect.hpp"
#include "drawing/state.hpp"

/// The rules that decide which overlay windows exist. Pure, so that a table can test them.
namespace velnor::drawing {

/// Source id to its rectangle in screen points, in the order of the ids' bytes.
using WantedOverlays = std::map<std::string, Rect, std::less<>>;

struct WantedInputs {
  Posture posture = Posture::off;
  PointerKind pointer = PointerKind::os;
  std::optional<std::string> viewed;
  /// Every display that can be captured, in the backend's order.
  std::vector<std::string> displays;
  /// The sources whose log holds live ink.
  std::vector<std::string> ink;
};

struct WantedSet {
  WantedOverlays overlays;
  /// A window source stands alone, and the tracker follows it.
  std::optional<std::string> followed;
};

/// `rect_of` gives nothing for a source that is gone; such a source is left out.
template <class RectOf>
WantedSet wanted_overlays(const WantedInputs& in, RectOf rect_of) {
  WantedSet wanted;
  const auto add = [&](const std::string& source) {
    if (const std::optional<Rect> rect = rect_of(source)) wanted.overlays.emplace(source, *rect);
  };
  if (in.viewed && in.viewed->starts_with("window:")) {
    add(*in.viewed);
    wanted.followed = in.viewed;
    return wanted;
  }
  if (is_armed(in.posture) || in.pointer != PointerKind::os) {
    for (const std::string& display : in.displays) add(display);
  }
  if (in.viewed) add(*in.viewed);
  for (const std::string& source : in.ink) {
    if (source.starts_with("display:")) add(source);
  }
  return wanted;
}

enum class WindowRole { overlay, grid, pointer, other };

struct LabelledWindow {
  WindowRole role = WindowRole::other;
  std::string_view source;
};
LabelledWindow parse_label(std::string_view label);

/// Whether a reconcile keeps an existing window: overlays while wanted, grids while also editable, pointers while a
/// drawn pointer is chosen. Windows of other kinds are not the reconcile's to close.
bool keeps_window(const LabelledWindow& window, const WantedOverlays& wanted, Posture posture, PointerKind pointer);

/// The reasons for lowering the overlays, one bit each.
namespace lowered {
inline constexpr std::uint8_t operator_asked = 1;
inline constexpr std::uint8_t capture_window = 2;
}  // namespace lowered

/// The mask after setting or clearing `bit`, and whether the overlays went from lowered to raised or back.
struct LoweredChange {
  std::uint8_t mask = 0;
  bool flipped = false;
};
constexpr LoweredChange change_lowered(std::uint8_t before, std::uint8_t bit, bool on) {
  const std::uint8_t after = on ? before | bit : before & ~bit;
  return {after, (before == 0) != (after == 0)};
}

}  // namespace velnor::drawing
