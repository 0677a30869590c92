#include "shell/hud_panels.hpp"

#include "base/logging.hpp"
#include "capture/source_id.hpp"
#include "drawing/protection.hpp"

namespace velnor::shell::hud {

namespace {

constexpr logging::Logger kLog{"velnor::hud"};

constexpr unsigned kFitAttempts = 8;
constexpr auto kFitRetry = std::chrono::milliseconds(150);

std::string page_of(std::string_view label) { return fmt::format("{}.html", label); }

struct DragResult {
  std::string result;
  double x = -1;
  double y = -1;
  JSON_FIELDS(result, x, y)
};

struct DisplayChanged {
  std::optional<std::string> display;
  JSON_FIELDS((display, or_null))
};

}  // namespace

Panels::Panels(platform::Shell* shell, Clock& clock, HudShell state, capture::Geometry geometry,
               const hub::Settings& settings)
    : shell_(shell), clock_(clock), state_(std::move(state)), geometry_(geometry), settings_(settings) {}

platform::PageWindow* Panels::find(std::string_view label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

platform::PageWindow* Panels::ensure_window(std::string_view label) {
  if (platform::PageWindow* window = find(label)) return window;
  if (!shell_) return nullptr;
  std::string name(label);
  auto opened = shell_->open_window({
      .kind = platform::WindowKind::overlay,
      .label = name,
      .title = label == kControlsPanel ? "Velnor Controls" : "Velnor HUD",
      .page = page_of(label),
      // A panel is never closed: its page hears of the request and decides.
      .on_close_request = [shell = shell_, name] { shell->send_to(name, "hud:close-requested", json::Raw{"null"}); },
      // The controls take typing once clicked, as their text tool does; the captures panel never does.
      .keys_on_click = label == kControlsPanel,
  });
  if (!opened) {
    kLog.error("hud-shell: creating {} failed: {}", label, opened.error());
    return nullptr;
  }
  platform::PageWindow* window = windows_.emplace(name, *std::move(opened)).first->second.get();
  drawing::apply_content_protection(*window, label, settings_);
  window->set_ignores_mouse(true);
  window->set_level(level());
  fit(label, std::nullopt);
  if (hooks_.window_made) hooks_.window_made();
  return window;
}

void Panels::set_visible(std::string_view label, bool visible) {
  platform::PageWindow* window = find(label);
  if (!window) return;
  if (!visible) {
    window->hide();
    state_.set_shown(label, false);
    return;
  }
  if (!window->visible()) {
    std::optional<std::string> under_pointer;
    const auto posture = hooks_.drawing_posture ? hooks_.drawing_posture() : std::nullopt;
    if (follows_now(state_.follow_mode(label), posture) && shell_) {
      if (const auto pointer = shell_->pointer_position()) under_pointer = geometry_.display_at_point(*pointer);
    }
    fit(label, under_pointer);
    window->show_without_focus();
  }
  state_.set_shown(label, true);
}

bool Panels::show_state(std::string_view label, bool wanted, std::string_view event, const json::Raw& state) {
  // A web view costs tens of megabytes: a panel that was never wanted is not made.
  if (!wanted && !find(label)) return false;
  platform::PageWindow* window = ensure_window(label);
  if (!window) return false;
  set_visible(label, wanted);
  window->send(event, state);
  return true;
}

std::optional<Rect> Panels::primary_rect(double& scale) const {
  for (const auto& display : geometry_.displays().list()) {
    if (!display.main || display.bounds.width <= 0) continue;
    scale = display.pixel_width ? display.pixel_width / display.bounds.width : 1.0;
    return display.bounds;
  }
  return std::nullopt;
}

void Panels::fit(std::string_view label, const std::optional<std::string>& display, unsigned attempt) {
  platform::PageWindow* window = find(label);
  if (!window) return;
  const auto parked = state_.layout(label).and_then([](const HudLayout& layout) { return layout.display; });
  const auto chosen = chosen_display(state_.pin(label), display, parked);
  std::optional<Rect> target = chosen ? geometry_.display_rect(*chosen) : std::nullopt;
  std::optional<std::string> fitted = target ? chosen : std::nullopt;
  std::optional<double> primary_scale;
  if (!target) {
    double scale = 1.0;
    target = primary_rect(scale);
    if (target) primary_scale = scale;
  }
  if (!target) {
    if (attempt + 1 < kFitAttempts) {
      kLog.info("hud-shell: {} has no monitor yet (attempt {}); retrying fit in {}ms", label, attempt,
                kFitRetry.count());
      std::string name(label);
      retries_[name] =
          clock_.call_after(kFitRetry, [this, name, display, attempt] { post_fit(name, display, attempt + 1); });
    } else {
      kLog.warn(
          "hud-shell: {} found no monitor to fit to after {} attempts; leaving default geometry — the HUD may be "
          "missing or misplaced this session",
          label, kFitAttempts);
    }
    return;
  }
  state_.record_fit(label, {target->x, target->y}, fitted, primary_scale);
  window->set_frame(*target);
  window->send("hud:display-changed", json::to_raw(DisplayChanged{fitted}));
}

void Panels::post_fit(std::string label, std::optional<std::string> display, unsigned attempt) {
  if (!shell_) return;
  shell_->post(
      [this, label = std::move(label), display = std::move(display), attempt] { fit(label, display, attempt); });
}

void Panels::apply_layout(std::string_view key, const HudLayout& layout) {
  state_.set_layout(key, layout);
  if (hooks_.layout_changed) hooks_.layout_changed();
}

void Panels::apply_hidden(std::string_view label, bool hidden) {
  apply_layout(label, state_.with_hidden(label, hidden));
}

void Panels::reset_layouts() {
  state_.reset_layouts();
  if (shell_) shell_->emit("hud:layout-reset", json::Raw{"null"});
  if (hooks_.layout_changed) hooks_.layout_changed();
}

void Panels::park_display(std::string_view label, const std::optional<std::string>& display) {
  state_.set_layout(label, state_.parked(label, display));
  post_fit(std::string(label), std::nullopt);
}

void Panels::pin_to_display(std::string_view label, std::string_view source) {
  if (state_.pin_to(label, source)) post_fit(std::string(label), std::nullopt);
}

void Panels::unpin_display(std::string_view label) {
  if (state_.unpin(label)) post_fit(std::string(label), std::nullopt);
}

void Panels::refit_visible() {
  for (auto& label : state_.visible_labels()) post_fit(std::move(label), std::nullopt);
}

void Panels::refresh_content_protection() {
  for (const auto& [label, window] : windows_) drawing::apply_content_protection(*window, label, settings_);
}

void Panels::set_input_region(std::string_view label, std::vector<Rect> parts) {
  platform::PageWindow* window = find(label);
  if (!window) return;
  window->set_input_region(parts);
  std::optional<Rect> box;
  for (const Rect& part : parts) {
    if (!part.empty()) box = box ? bounding(*box, part) : part;
  }
  if (box) {
    boxes_.insert_or_assign(std::string(label), *box);
  } else {
    boxes_.erase(std::string(label));
  }
}

std::optional<Rect> Panels::panel_box(std::string_view label) const {
  const platform::PageWindow* window = find(label);
  const auto box = boxes_.find(label);
  if (!window || !window->visible() || box == boxes_.end()) return std::nullopt;
  const Rect frame = window->frame();
  return Rect{frame.x + box->second.x, frame.y + box->second.y, box->second.width, box->second.height};
}

void Panels::set_lowered(bool lowered) {
  if (lowered_.exchange(lowered) == lowered || !shell_) return;
  shell_->post([this] {
    for (const auto& [label, window] : windows_) window->set_level(level());
  });
}

std::vector<Panels::Display> Panels::displays() const {
  std::vector<Display> listed;
  for (const auto& display : geometry_.displays().list()) {
    const std::string id = capture::display_source(display.number);
    const auto rect = geometry_.display_rect(id);
    if (!rect) continue;
    listed.push_back({id, display.main, rect->x, rect->y, rect->width, rect->height});
  }
  return listed;
}

void Panels::set_follow(std::string_view label, FollowMode mode) {
  HudLayout layout = state_.layout(label).value_or(HudLayout{});
  layout.follow.mode = mode;
  state_.set_layout(label, layout);
  const auto under_pointer = [this]() -> std::optional<std::string> {
    const auto pointer = shell_ ? shell_->pointer_position() : std::nullopt;
    return pointer ? geometry_.display_at_point(*pointer) : std::nullopt;
  };
  switch (mode) {
    case FollowMode::off:
      if (const auto current = state_.current_display(label)) return park_display(label, current->display);
      if (const auto display = under_pointer()) return park_display(label, display);
      return post_fit(std::string(label), std::nullopt);
    case FollowMode::drawing:
      if (const auto display = hooks_.active_display ? hooks_.active_display() : std::nullopt) {
        follow_to_display(label, *display);
      }
      return;
    case FollowMode::always:
      if (const auto display = under_pointer()) follow_to_display(label, *display);
      return;
  }
}

Result<> Panels::drag_files(std::string_view label, const std::vector<std::string>& paths,
                            const std::optional<DragPreview>& preview) {
  TRY(check_drag_paths(paths));
  DragIcon icon = drag_icon(preview);
  if (!shell_) return {};
  platform::Drag drag{.files = {paths.begin(), paths.end()}, .icon = std::move(icon.png), .icon_scale = icon.scale};
  shell_->post([this, name = std::string(label), drag = std::move(drag)]() mutable {
    platform::PageWindow* window = find(name);
    if (!window) return;
    auto started = window->start_drag(std::move(drag), [this, name](bool dropped) { drag_ended(name, dropped); });
    if (!started) kLog.warn("hud-shell: start_drag failed: {}", started.error());
  });
  return {};
}

void Panels::drag_ended(const std::string& label, bool dropped) {
  DragResult ended{dropped ? "dropped" : "cancel"};
  if (const auto pointer = shell_->pointer_position()) {
    const Origin origin = state_.origin(label);
    ended.x = pointer->x - origin.x;
    ended.y = pointer->y - origin.y;
  }
  kLog.debug("hud-shell: drag ended ({}) at ({:.0f}, {:.0f})", ended.result, ended.x, ended.y);
  if (platform::PageWindow* window = find(label)) window->send("hud:drag-result", json::to_raw(ended));
}

void Panels::follow_to_display(std::string_view label, const std::string& display) {
  const auto visible = state_.visible_labels();
  if (std::ranges::find(visible, label) == visible.end()) return;
  post_fit(std::string(label), display);
}

}  // namespace velnor::shell::hud
