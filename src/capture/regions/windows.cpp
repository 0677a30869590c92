#include "capture/regions/windows.hpp"

#include <unistd.h>

#include <algorithm>

#include "capture/geometry.hpp"
#include "capture/regions.hpp"
#include "capture/source_id.hpp"

namespace velnor::capture::regions {
namespace {

constexpr double kMinSide = 96;
constexpr double kMinShareOnDisplay = 0.5;

/// The main label and the title by which a window is offered.
WindowNames names_of(const Window& window) {
  std::string app = window.owner.value_or(window.name.value_or("Window"));
  auto title = window.name != app ? window.name : std::nullopt;
  return {std::move(app), std::move(title)};
}

}  // namespace

bool is_ordinary(const platform::WindowInfo& window, int own_pid) {
  return window.pid != own_pid && window.layer == platform::WindowLayer::normal && window.alpha > 0.01;
}

std::vector<Window> ordinary_windows(std::span<const platform::WindowInfo> windows, int own_pid) {
  std::vector<Window> kept;
  for (const platform::WindowInfo& window : windows) {
    if (kept.size() == kMostWindows) break;
    if (!window.on_screen || !is_ordinary(window, own_pid) || window.frame.empty()) continue;
    kept.push_back({window.app, window.title, window.frame, window.number, window.pid});
  }
  return kept;
}

std::vector<Window> onscreen_windows(const Geometry& geometry) {
  return ordinary_windows(geometry.onscreen_windows(), getpid());
}

std::vector<Covered> covered_in(const Rect& rect, std::vector<Window> windows) {
  std::vector<Covered> met;
  if (rect.empty()) return met;
  std::vector<Rect> seen;
  for (Window& window : windows) {
    const auto clip = intersect(window.bounds, rect);
    if (!clip) continue;
    auto [app, title] = names_of(window);
    met.push_back({std::move(app), std::move(title), seen, *clip, window.bounds, window.number, window.pid});
    seen.push_back(*clip);
  }
  return met;
}

double visible_area(const Rect& rect, std::span<const Rect> holes) {
  double area = 0;
  for (const Rect& piece : subtract_rects(rect, holes)) area += piece.area();
  return area;
}

bool shows_enough(const Covered& window, double min_visible_share) {
  const double bounds = std::max(window.bounds.width, 0.0) * std::max(window.bounds.height, 0.0);
  const double clip = window.clip.area();
  if (!(bounds > 0) || window.clip.width < kMinSide || window.clip.height < kMinSide) return false;
  if (clip / bounds < kMinShareOnDisplay || !(clip > 0)) return false;
  return visible_area(window.clip, window.above) / clip >= min_visible_share;
}

std::optional<WindowNames> window_names(std::span<const Window> windows, std::string_view source) {
  const auto number = window_number(source);
  if (!number) return std::nullopt;
  const auto window = std::ranges::find(windows, *number, &Window::number);
  if (window == windows.end()) return std::nullopt;
  return names_of(*window);
}

std::optional<WindowNames> window_names(const Geometry& geometry, std::string_view source) {
  if (!window_number(source)) return std::nullopt;
  return window_names(onscreen_windows(geometry), source);
}

}  // namespace velnor::capture::regions
