#include "shell/capture_window.hpp"

#include <algorithm>

#include "base/fsutil.hpp"
#include "base/logging.hpp"
#include "base/text.hpp"

namespace velnor::shell::capture_window {

namespace {

constexpr logging::Logger kLog{"velnor::capture_window"};

constexpr double kShare = 0.8;
constexpr double kMaxWidth = 1440;
constexpr double kMaxHeight = 920;
/// Between the captures panel and the window: room for the window's title bar, which lies outside its placement, and
/// a margin.
constexpr double kPanelGap = 40;

struct StoredGeometry {
  std::optional<Rect> rect;
  JSON_FIELDS((rect, or_null | json::rules::defaulted))
};

struct Writing {
  std::string capture_id;
  std::string label;
  JSON_FIELDS(capture_id, label)
};

struct MenuAction {
  std::string action;
  JSON_FIELDS(action)
};

double first_size(double screen, double cap, double floor) {
  return std::max(std::min(kShare * screen, cap), std::min(screen, floor));
}

}  // namespace

std::string window_title(std::string_view kind, std::string_view name) {
  const std::string_view base = kind == "video" ? "Velnor Player" : "Velnor Editor";
  const std::string_view trimmed = text::trim(name);
  return trimmed.empty() ? std::string(base) : fmt::format("{} - {}", base, trimmed);
}

std::string item_name(const CaptureItem& item) {
  const std::string_view title = text::trim(item.title);
  return std::string(title.empty() ? text::trim(item.placeholder) : title);
}

std::optional<Rect> placement(const std::optional<Rect>& remembered, const std::optional<Rect>& screen) {
  if (!remembered) {
    if (!screen) return std::nullopt;
    const double width = first_size(screen->width, kMaxWidth, kMinWidth);
    const double height = first_size(screen->height, kMaxHeight, kMinHeight);
    return Rect{screen->x + (screen->width - width) / 2, screen->y + (screen->height - height) / 2, width, height};
  }
  const Rect& frame = *remembered;
  if (!screen) return Rect{frame.x, frame.y, std::max(frame.width, kMinWidth), std::max(frame.height, kMinHeight)};
  const Rect& s = *screen;
  const double width = std::clamp(frame.width, std::min(s.width, kMinWidth), s.width);
  const double height = std::clamp(frame.height, std::min(s.height, kMinHeight), s.height);
  return Rect{std::clamp(frame.x, s.x, s.x + std::max(s.width - width, 0.0)),
              std::clamp(frame.y, s.y, s.y + std::max(s.height - height, 0.0)), width, height};
}

Rect clear_of(const Rect& screen, const Rect& panel) {
  if (!intersect(screen, panel)) return screen;
  const double top = panel.y - kPanelGap;
  const double bottom = panel.bottom() + kPanelGap;
  const double left = panel.x - kPanelGap;
  const double right = panel.right() + kPanelGap;
  const Rect strips[] = {
      {screen.x, screen.y, screen.width, top - screen.y},
      {screen.x, bottom, screen.width, screen.bottom() - bottom},
      {screen.x, screen.y, left - screen.x, screen.height},
      {right, screen.y, screen.right() - right, screen.height},
  };
  const Rect* best = nullptr;
  for (const Rect& strip : strips) {
    const bool fits =
        strip.width >= std::min(screen.width, kMinWidth) && strip.height >= std::min(screen.height, kMinHeight);
    if (fits && (!best || strip.area() > best->area())) best = &strip;
  }
  return best ? *best : screen;
}

std::optional<Rect> read_geometry(std::string_view text) {
  auto stored = json::read<StoredGeometry>(text);
  return stored ? stored->rect : std::nullopt;
}

std::string write_geometry(const std::optional<Rect>& rect) {
  return json::write(StoredGeometry{rect}, json::Style::pretty);
}

CaptureWindow::CaptureWindow(platform::Shell* shell, const std::filesystem::path& data_folder, Hooks hooks)
    : shell_(shell), path_(data_folder / kFileName), hooks_(std::move(hooks)) {
  if (const auto text = fsutil::read_file(path_)) *geometry_.lock() = read_geometry(*text);
}

platform::PageWindow* CaptureWindow::ensure_window() {
  if (window_) return window_.get();
  if (!shell_) return nullptr;
  auto opened = shell_->open_window({
      .kind = platform::WindowKind::managed,
      .label = std::string(kLabel),
      .title = "Velnor",
      .page = "capture.html",
      .size = {static_cast<int>(kMinWidth), static_cast<int>(kMinHeight)},
      .min_size = {static_cast<int>(kMinWidth), static_cast<int>(kMinHeight)},
      // The page decides: an editor with changes asks first.
      .on_close_request = [shell = shell_] { shell->send_to(kLabel, "hud:close-requested", json::Raw{"null"}); },
      .on_focus = [this](bool focused) { hooks_.lower_overlays(focused && is_open()); },
  });
  if (!opened) {
    kLog.error("capture-window: creating the window failed: {}", opened.error());
    return nullptr;
  }
  window_ = *std::move(opened);
  return window_.get();
}

void CaptureWindow::warm() {
  if (shell_) shell_->post([this] { ensure_window(); });
}

void CaptureWindow::open(CaptureItem item) {
  *item_.lock() = item;
  if (!shell_) return;
  shell_->send_to(kLabel, "capture:open", json::to_raw(item));
  hooks_.editor_open(true);
  shell_->set_dock_visible(true);
  const bool image = item.kind == "image";
  shell_->post([this, item = std::move(item)] {
    platform::PageWindow* window = ensure_window();
    if (!window) return;
    window->set_title(window_title(item.kind, item_name(item)));
    place(*window);
    show(*window);
  });
  // The bar is rebuilt after the window is up, which it would otherwise keep waiting.
  if (hooks_.editor_menu) hooks_.editor_menu(image);
}

void CaptureWindow::show(platform::PageWindow& window) {
  if (!window.focused() && hooks_.active_window) {
    const auto active = hooks_.active_window();
    if (active && active != window.number()) focus_before_ = active;
  }
  window.present();
  relower(window);
}

void CaptureWindow::relower(const platform::PageWindow& window) {
  hooks_.lower_overlays(window.focused() && is_open());
}

void CaptureWindow::surface() {
  if (!shell_) return;
  shell_->post([this] {
    if (window_) show(*window_);
  });
}

void CaptureWindow::close() {
  item_.lock()->reset();
  hooks_.lower_overlays(false);
  hooks_.editor_open(false);
  if (hooks_.editor_menu) hooks_.editor_menu(false);
  if (!shell_) return;
  shell_->post([this] {
    const bool settings = hooks_.settings_visible && hooks_.settings_visible();
    if (!settings) shell_->set_dock_visible(false);
    if (!window_) return;
    remember(*window_);
    const bool had_keys = window_->focused();
    window_->hide();
    // The keyboard goes back to the window that had it before, unless Settings keeps the program in front.
    const auto before = std::exchange(focus_before_, std::nullopt);
    if (!settings && had_keys && before && hooks_.activate_window) hooks_.activate_window(*before);
  });
}

void CaptureWindow::rename(const std::string& name) {
  std::string title;
  {
    const auto item = item_.lock();
    if (!item->has_value()) return;
    (*item)->title = name;
    title = window_title((*item)->kind, item_name(**item));
  }
  if (!shell_) return;
  shell_->post([this, title = std::move(title)] {
    if (window_) window_->set_title(title);
  });
}

void CaptureWindow::writing(const std::string& capture_id, const std::string& label) {
  if (shell_) shell_->send_to("hud", "captures:writing", json::to_raw(Writing{capture_id, label}));
}

bool CaptureWindow::take_quit_chord() {
  const auto item = state();
  if (!item || item->kind != "image" || !window_ || !window_->focused()) return false;
  shell_->send_to(kLabel, "hud:quit-requested", json::Raw{"null"});
  return true;
}

void CaptureWindow::send_editor_action(const std::string& id) {
  const auto item = state();
  if (item && item->kind == "image" && shell_) shell_->send_to(kLabel, "capture:menu", json::to_raw(MenuAction{id}));
}

std::optional<Rect> CaptureWindow::screen_at(std::optional<Point> point) const {
  if (point && hooks_.screens) {
    for (const Rect& screen : hooks_.screens()) {
      if (screen.contains(*point)) return screen;
    }
  }
  return hooks_.home_screen ? hooks_.home_screen() : std::nullopt;
}

void CaptureWindow::place(platform::PageWindow& window) {
  const auto remembered = geometry_.copy();
  auto screen = screen_at(remembered ? std::optional(remembered->center()) : std::nullopt);
  // The panel is how the person gets to the other captures: the window stays clear of it where the screen allows.
  if (const auto panel = screen && hooks_.panel_box ? hooks_.panel_box() : std::nullopt)
    screen = clear_of(*screen, *panel);
  if (const auto rect = placement(remembered, screen)) window.set_placement(*rect);
}

void CaptureWindow::remember(platform::PageWindow& window) {
  const Rect rect = window.placement();
  if (rect.empty()) return;
  const auto geometry = geometry_.lock();
  *geometry = rect;
  // Written whole beside the file and moved over it, so that a crash mid-write keeps the frame of the close before.
  if (auto written = fsutil::write_atomic(path_, write_geometry(rect)); !written) {
    kLog.warn("capture-window: persisting geometry failed: {}", written.error());
  }
}

}  // namespace velnor::shell::capture_window
