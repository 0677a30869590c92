#include "shell/tray.hpp"

#include <algorithm>
#include <iterator>

#include "base/logging.hpp"
#include "base/text.hpp"
#include "hub/events.hpp"
#include "shell/tray_icon.hpp"

namespace velnor::shell {
namespace {

constexpr logging::Logger kLog{"velnor::tray"};

constexpr const char* kSummary = "activity-summary";
constexpr const char* kSettings = "captures-settings";
constexpr const char* kQuit = "captures-quit";
constexpr const char* kCapture = "capture-begin";
constexpr const char* kCanvas = "canvas-new";
constexpr const char* kDraw = "draw-toggle";
constexpr const char* kClearInk = "ink-clear-all";
constexpr const char* kShowCaptures = "hud-captures-visible";
constexpr const char* kResetPanels = "hud-reset-layout";

constexpr std::string_view kActivityEvents[] = {
    "devices:changed", "drawing:changed",  "terminal:changed",        "recording:changed",
    "oauth:changed",   "watchers:changed", "virtual-monitor:changed", "view:changed",
};

std::string tooltip(std::string_view summary) { return fmt::format("Velnor — {}", summary); }

/// The items that act, which the menu bar carries too while no panel shows the tray. Their marks come with each
/// refresh.
std::vector<platform::MenuEntry> actions(bool drawing, bool captures) {
  using platform::MenuItem;
  return {MenuItem{kCapture, "Capture\u2026"},
          MenuItem{kCanvas, "New Canvas"},
          MenuItem{.id = kDraw, .label = "Draw", .checked = drawing},
          platform::Separator{},
          MenuItem{.id = kShowCaptures, .label = "Show Captures", .checked = captures},
          MenuItem{kResetPanels, "Reset HUD Positions"},
          platform::Separator{},
          MenuItem{kClearInk, "Clear All Ink"}};
}

/// The hub's summaries are ASCII.
std::string capitalized(std::string summary) {
  return summary.replace(0, 1, text::to_upper_ascii(summary.substr(0, 1)));
}

}  // namespace

Tray::Tray(platform::Shell& shell, hub::Hub hub, SettingsWindow& settings)
    : shell_(shell), hub_(std::move(hub)), settings_(settings), glyph_(base_icon()) {}

Result<std::unique_ptr<Tray>> Tray::install(platform::Shell& shell, hub::Hub hub, SettingsWindow& settings) {
  using platform::MenuItem;
  std::unique_ptr<Tray> tray(new Tray(shell, std::move(hub), settings));
  Tray* const self = tray.get();
  const std::string idle = hub::Activity{}.summary();
  std::vector<platform::MenuEntry> menu{MenuItem{kSummary, capitalized(idle)}, MenuItem{kSettings, "Settings"},
                                        platform::Separator{}};
  std::ranges::move(actions(false, true), std::back_inserter(menu));
  menu.insert(menu.end(), {platform::Separator{}, MenuItem{kQuit, "Quit Velnor"}});
  tray->icon_ = TRY(shell.open_tray({
      .id = "captures-tray",
      .icon = tray->glyph_,
      .tooltip = tooltip(idle),
      .menu = std::move(menu),
      .on_click = [self](const std::string& id) { self->on_menu_event(id); },
      .secondary_click_id = kSettings,
      .on_shown =
          [self](bool shown) {
            if (!shown) kLog.info("no panel shows the tray, so the menu bar carries its items");
            self->panel_shown_ = shown;
            if (self->bar_items_changed_) self->bar_items_changed_();
          },
  }));
  tray->following_settings_ = settings.visibility_changed().connect([self] { self->refresh(); });
  tray->following_activity_ = tray->hub_.events().listen([self](std::string_view name, std::string_view) {
    if (std::ranges::count(kActivityEvents, name) > 0) self->shell_.post([self] { self->refresh(); });
  });
  return tray;
}

void Tray::refresh() {
  const hub::Activity activity = hub_.activity().snapshot();
  Shown now{.summary = activity.summary(),
            .pulse = activity.pulse(),
            .drawing = drawing_.is_on ? std::optional(drawing_.is_on()) : std::nullopt,
            .captures = panels_ ? std::optional(!captures_hidden()) : std::nullopt};
  // Refreshed often, as each change of drawing brings it in line; most often nothing changed.
  if (now == shown_) return;
  kLog.warn_if_failed(icon_->set_icon(state_icon(glyph_, now.pulse)), "could not change the tray icon");
  icon_->set_tooltip(tooltip(now.summary));
  icon_->set_label(kSummary, capitalized(now.summary));
  if (now.drawing) icon_->set_checked(kDraw, *now.drawing);
  if (now.captures) icon_->set_checked(kShowCaptures, *now.captures);
  if (!panel_shown_) {
    if (now.drawing) shell_.set_menu_item(kDraw, {.checked = *now.drawing});
    if (now.captures) shell_.set_menu_item(kShowCaptures, {.checked = *now.captures});
  }
  shown_ = std::move(now);
}

std::vector<platform::MenuEntry> Tray::bar_items() const {
  if (panel_shown_) return {};
  return actions(drawing_.is_on && drawing_.is_on(), !panels_ || !captures_hidden());
}

bool Tray::captures_hidden() const {
  const auto layout = panels_->state().layout(hud::kCapturesPanel);
  return layout && layout->hidden;
}

void Tray::on_menu_event(const std::string& id) {
  // A click toggles a check item by itself, whatever follows: the next refresh sets every item again.
  shown_.reset();
  if (id == kSummary) settings_.show_main_window(Placement::pointer_display, "activity");
  if (id == kSettings) settings_.show_main_window(Placement::pointer_display);
  if (id == kQuit) shell_.quit();
  // The mark follows through the refresh that the change of posture brings.
  if (id == kCapture && begin_capture_) begin_capture_();
  if (id == kCanvas && begin_canvas_) begin_canvas_();
  if (id == kDraw && drawing_.flip) drawing_.flip();
  if (id == kClearInk && drawing_.clear_all_ink) drawing_.clear_all_ink();
  if (panels_ && id == kShowCaptures) panels_->apply_hidden(hud::kCapturesPanel, !captures_hidden());
  if (panels_ && id == kResetPanels) panels_->reset_layouts();
}

}  // namespace velnor::shell
