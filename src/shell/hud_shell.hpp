#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/guarded.hpp"
#include "shell/hud_layout.hpp"

namespace velnor::shell::hud {

struct Origin {
  double x = 0;
  double y = 0;
  friend bool operator==(const Origin&, const Origin&) = default;
};

/// Where a panel was last fitted: to a display by its id, or to the primary monitor because none was usable.
struct Fitted {
  std::optional<std::string> display;
  friend bool operator==(const Fitted&, const Fitted&) = default;
};

/// The floating panels' layouts, kept in "hud-layout.json", and what the running panels did since start-up. Each part
/// has a lock of its own and an operation takes one at a time; writing the file happens under the layouts' lock, so
/// that two writes never interleave.
class HudShell {
 public:
  static constexpr std::string_view kFileName = "hud-layout.json";

  /// A missing, unreadable or invalid file gives no stored layouts.
  static HudShell load(const std::filesystem::path& data_folder);

  std::optional<HudLayout> layout(std::string_view key) const;
  Layouts layouts() const { return layouts_.copy(); }
  /// Stores and persists the whole map.
  void set_layout(std::string_view key, const HudLayout& layout);
  /// Forgets every layout; the file then holds an empty object.
  void reset_layouts();

  /// The stored follow mode, else the default rule for the label.
  FollowMode follow_mode(std::string_view label) const;
  /// The stored layout with "hidden" set, the default one when none was stored.
  HudLayout with_hidden(std::string_view label, bool hidden) const;
  /// The stored layout parked on a display (none clears it).
  HudLayout parked(std::string_view label, const std::optional<std::string>& display) const;

  std::vector<std::string> visible_labels() const;
  bool any_visible() const { return !visible_.lock()->empty(); }
  void set_shown(std::string_view label, bool shown);

  Origin origin(std::string_view label) const;
  std::optional<Fitted> current_display(std::string_view label) const;
  /// Records a fit; a fit to the primary monitor also keeps its scale.
  void record_fit(std::string_view label, Origin origin, const std::optional<std::string>& display,
                  std::optional<double> primary_scale);
  double primary_scale() const { return primary_scale_.load(std::memory_order_relaxed); }

  std::optional<std::string> pin(std::string_view label) const;
  /// Pins only to a display; any other source changes nothing. Whether anything changed.
  bool pin_to(std::string_view label, std::string_view source);
  /// Whether there was a pin.
  bool unpin(std::string_view label);

  void set_dragging(std::string_view label, bool active);
  bool any_dragging() const { return !dragging_.lock()->empty(); }
  /// The panels that follow the pointer, from a snapshot of one part at a time.
  std::vector<std::pair<std::string, FollowMode>> following() const;
  /// Those of them that show: a hidden panel is never moved, and showing one puts it under the pointer anyway.
  std::vector<std::pair<std::string, FollowMode>> following_shown() const;

  HudShell(HudShell&& other) noexcept;

 private:
  explicit HudShell(std::filesystem::path path, Layouts layouts)
      : path_(std::move(path)), layouts_(std::move(layouts)) {}

  void persist(const Layouts& layouts) const;

  std::filesystem::path path_;
  Guarded<Layouts> layouts_;
  Guarded<std::set<std::string, std::less<>>> visible_;
  Guarded<std::map<std::string, Origin, std::less<>>> origins_;
  std::atomic<double> primary_scale_{1.0};
  Guarded<std::map<std::string, Fitted, std::less<>>> fitted_;
  Guarded<std::set<std::string, std::less<>>> dragging_;
  Guarded<Pins> pins_;
};

}  // namespace velnor::shell::hud
