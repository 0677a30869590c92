#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "capture/geometry.hpp"
#include "hub/settings/settings.hpp"
#include "platform/shell.hpp"
#include "shell/hud_drag.hpp"
#include "shell/hud_shell.hpp"

namespace velnor::shell::hud {

/// One above the overlays, so that a panel stays reachable over ink.
inline constexpr int kPanelLevel = platform::window_level::overlay + 1;

/// The floating panels' windows. Each covers one whole display, transparent and click-through, and its page draws the
/// panel where its layout says. Main thread, unless a method says otherwise.
class Panels {
 public:
  struct Hooks {
    /// The host's drawing posture; none while drawing is not up.
    std::function<std::optional<int>()> drawing_posture;
    /// After a layout changed: the panels' states and the tray follow it.
    std::function<void()> layout_changed;
    /// A panel's window was made; the first one starts the pointer reports.
    std::function<void()> window_made;
    /// The display that the operator draws on now, if any.
    std::function<std::optional<std::string>()> active_display;
  };

  /// One display that a panel may live on, as the pages list them.
  struct Display {
    std::string id;
    bool primary = false;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    JSON_FIELDS(id, primary, x, y, w, h)
    friend bool operator==(const Display&, const Display&) = default;
  };

  Panels(platform::Shell* shell, Clock& clock, HudShell state, capture::Geometry geometry,
         const hub::Settings& settings);

  void set_hooks(Hooks hooks) { hooks_ = std::move(hooks); }

  HudShell& state() { return state_; }
  const HudShell& state() const { return state_; }

  /// The panel's window, created hidden and fitted on first need. Null without a shell or when it can't be made.
  platform::PageWindow* ensure_window(std::string_view label);
  platform::PageWindow* find(std::string_view label) const;
  /// Showing fits a following panel to the display under the pointer.
  void set_visible(std::string_view label, bool visible);
  /// Makes the panel once it is wanted, shows or hides it, and sends its page the whole state. False when there is no
  /// panel: it was never wanted, or it can't be made.
  bool show_state(std::string_view label, bool wanted, std::string_view event, const json::Raw& state);
  /// Covers the chosen display (see `chosen_display`) and tells the page. Without any monitor it tries again a few
  /// times, as the displays may not be known yet.
  void fit(std::string_view label, const std::optional<std::string>& display, unsigned attempt = 0);

  void apply_layout(std::string_view key, const HudLayout& layout);
  void apply_hidden(std::string_view label, bool hidden);
  void reset_layouts();
  /// Parks the panel on a display (none clears it) and fits it there.
  void park_display(std::string_view label, const std::optional<std::string>& display);
  /// Any thread.
  void pin_to_display(std::string_view label, std::string_view source);
  void unpin_display(std::string_view label);
  void follow_to_display(std::string_view label, const std::string& display);
  /// Any thread: fits every visible panel again, as the displays changed.
  void refit_visible();
  /// The displays, in the order the system lists them, each with its rectangle in points.
  std::vector<Display> displays() const;
  /// Stores how the panel follows the pointer, and moves it accordingly: "off" parks it where it is (or on the display
  /// under the pointer when it was never placed), the other modes take it to the display they follow now.
  void set_follow(std::string_view label, FollowMode mode);

  /// Starts a drag of capture files out of the panel, which hears "hud:drag-result" when it ends. Fails, before
  /// anything starts, on a path that is not an existing file.
  Result<> drag_files(std::string_view label, const std::vector<std::string>& paths,
                      const std::optional<DragPreview>& preview);

  /// Lets the panels into the host's own captures, or keeps them out, by the setting of now.
  void refresh_content_protection();
  /// Takes clicks only on these parts of the panel's window, in points from its corner: the panel itself. Main thread.
  void set_input_region(std::string_view label, std::vector<Rect> parts);
  /// Where the panel is on the screen while it shows, in points: the box around the parts that take its clicks.
  /// Main thread.
  std::optional<Rect> panel_box(std::string_view label) const;

  /// Any thread. While the capture window has the keyboard the panels drop below it, as the drawing overlays do, so
  /// that none of them covers a part of it; they stay above every other window.
  void set_lowered(bool lowered);

 private:
  std::optional<Rect> primary_rect(double& scale) const;
  int level() const { return lowered_ ? platform::window_level::lowered : kPanelLevel; }
  void drag_ended(const std::string& label, bool dropped);
  /// Any thread: fits on the main thread, if the window is still there then.
  void post_fit(std::string label, std::optional<std::string> display, unsigned attempt = 0);

  platform::Shell* shell_;
  Clock& clock_;
  HudShell state_;
  capture::Geometry geometry_;
  const hub::Settings& settings_;
  Hooks hooks_;
  std::map<std::string, std::unique_ptr<platform::PageWindow>, std::less<>> windows_;
  std::map<std::string, Subscription, std::less<>> retries_;
  /// Each panel's box around the parts that take clicks, in points from its window's corner.
  std::map<std::string, Rect, std::less<>> boxes_;
  std::atomic<bool> lowered_ = false;
};

}  // namespace velnor::shell::hud
