#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/enum_names.hpp"
#include "base/json.hpp"

/// Where the floating panels sit: what a panel page stores about its panel, the file that keeps it, and the rules that
/// choose a panel's display.
namespace velnor::shell::hud {

/// The two panels.
inline constexpr std::string_view kCapturesPanel = "hud";
inline constexpr std::string_view kControlsPanel = "controls-hud";

/// Whether a panel moves with the pointer between displays.
enum class FollowMode : std::uint8_t { off, drawing, always };
ENUM_NAMES(FollowMode, "off", "drawing", "always")

/// A follow mode as it is stored: by its name, by its number, or in the older form as a boolean (true is "drawing").
struct Follow {
  FollowMode mode = FollowMode::off;

  Result<> json_read(const json::Node& node);
  void json_write(json::Writer& writer) const;
  friend bool operator==(const Follow&, const Follow&) = default;
};

/// What a page asks for its panel. The edge and the offset are the page's own vocabulary, kept as they come.
struct HudLayout {
  std::string edge;
  double offset = 0;
  bool collapsed = false;
  bool locked = false;
  bool hidden = false;
  /// The display the panel is parked on, "display:<n>".
  std::optional<std::string> display;
  Follow follow;

  JSON_FIELDS(edge, offset, collapsed, (locked, defaulted), hidden, (display, or_null), (follow, defaulted))
  friend bool operator==(const HudLayout&, const HudLayout&) = default;
};

using Layouts = std::map<std::string, HudLayout, std::less<>>;

/// A panel without a stored layout: only the controls follow the pointer.
FollowMode default_follow(std::string_view label);
HudLayout default_layout(std::string_view label);

/// A page keeps its sub-panels under "<label>::<panel id>"; such keys never name a window.
std::string layout_key(std::string_view label, const std::optional<std::string>& panel_id);
bool is_sub_panel(std::string_view key);

/// What a page's layout becomes once stored: it may not move a parked panel nor change how it follows.
HudLayout merged_layout(const std::optional<HudLayout>& stored, HudLayout from_page);

/// The stored file's text; anything that is not a valid object of layouts reads as none stored.
Layouts read_layouts(std::string_view text);
std::string write_layouts(const Layouts& layouts);

/// Whether a panel in this mode follows the pointer at the host's drawing posture (none when the hub is not up).
bool follows_now(FollowMode mode, std::optional<int> drawing_posture);

using Pins = std::map<std::string, std::string, std::less<>>;

/// The panels that follow the pointer, in the order the overlay loop moves them.
std::vector<std::pair<std::string, FollowMode>> following(const Pins& pins, const Layouts& layouts,
                                                          const std::set<std::string, std::less<>>& dragging);

/// The display a panel is fitted to: a pin wins over the display asked for, which wins over the parked one. The first
/// present is the choice even when unusable; none then means the primary monitor.
std::optional<std::string> chosen_display(const std::optional<std::string>& pin,
                                          const std::optional<std::string>& asked,
                                          const std::optional<std::string>& parked);

/// A source that can hold a panel: "display:" and something after it.
bool is_display_id(std::string_view id);

}  // namespace velnor::shell::hud
