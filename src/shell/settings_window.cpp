#include "shell/settings_window.hpp"

#include <algorithm>

#include "base/logging.hpp"
#include "hub/events.hpp"
#include "hub/revocation.hpp"
#include "hub/settings/settings.hpp"

namespace velnor::shell {
namespace {

constexpr logging::Logger kLog{"velnor::shell"};

}  // namespace

Point centered_on(const Rect& display, const Rect& window) {
  return {display.x + std::max((display.width - window.width) / 2, 0.0),
          display.y + std::max((display.height - window.height) / 2, 0.0)};
}

std::string route_script(const std::string& route) { return "window.location.hash = " + json::write("#/" + route); }

SettingsWindow::SettingsWindow(platform::Shell& shell, hub::Hub hub, capture::Geometry geometry)
    : shell_(shell),
      hub_(std::move(hub)),
      geometry_(geometry),
      following_theme_(hub_.events().listen([this](std::string_view name, std::string_view) {
        if (name == "theme:changed") shell_.post([this] { apply_theme(); });
      })),
      port_(hub_.ports().settings_window.connect(*this)) {}

void SettingsWindow::show_main_window(Placement placement, std::optional<std::string> route) {
  shell_.post([this, placement, route = std::move(route)] {
    if (!ensure_built()) return;
    if (placement == Placement::pointer_display) move_to_cursor_display();
    shell_.set_dock_visible(true);
    window_->present();
    if (route) window_->run_script(route_script(*route));
    visibility_changed_.emit();
  });
}

void SettingsWindow::load_hidden() {
  shell_.set_dock_visible(false);
  shell_.post([this] { ensure_built(); });
}

bool SettingsWindow::ensure_built() {
  if (window_) return true;
  apply_theme();
  auto window = shell_.open_window({.title = "Velnor Settings",
                                    .page = "index.html",
                                    .size = {1040, 720},
                                    .min_size = {760, 560},
                                    .on_close_request = [this] { hide_on_close(); }});
  if (!window) {
    kLog.error("could not create the Settings window: {}", window.error());
    return false;
  }
  window_ = *std::move(window);
  return true;
}

void SettingsWindow::move_to_cursor_display() {
  const auto pointer = shell_.pointer_position();
  const auto display = pointer ? geometry_.display_bounds_at_point(*pointer) : std::nullopt;
  const Rect frame = window_->frame();
  if (!display || geometry_.display_bounds_at_point(frame.center()) == display) return;
  window_->move_to(centered_on(*display, frame));
}

void SettingsWindow::hide_on_close() {
  window_->hide();
  hub_.revocation().deny_all_pending();
  if (!keeps_dock_ || !keeps_dock_()) shell_.set_dock_visible(false);
  visibility_changed_.emit();
}

void SettingsWindow::apply_theme() { shell_.set_dark_appearance(hub_.settings().theme() == hub::Theme::dark); }

}  // namespace velnor::shell
