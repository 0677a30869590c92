#include "capture/geometry.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "capture/regions.hpp"
#include "capture/source_id.hpp"

namespace velnor::capture {
namespace {

constexpr std::size_t kMostOccluders = 24;
constexpr double kInvisibleAlpha = 0.01;

double snap(double points, double scale, double step) {
  return std::max(std::floor(points * scale / step) * step, step) / scale;
}

bool occludes(const WindowInfo& window) {
  return window.on_screen && window.layer == platform::WindowLayer::normal && window.alpha > kInvisibleAlpha &&
         window.pid != getpid();
}

}  // namespace

std::optional<Rect> Geometry::source_rect(std::string_view source) const {
  return is_window_source(source) ? window_capture_rect(source) : display_rect(source);
}

std::optional<Rect> Geometry::display_rect(std::string_view source) const {
  const auto number = display_number(source);
  if (!number) return std::nullopt;
  for (const auto& display : displays_->list()) {
    if (display.number == *number && !display.bounds.empty()) return display.bounds;
  }
  return std::nullopt;
}

std::optional<Rect> Geometry::window_capture_rect(std::string_view source) const {
  return window_info(source).transform(
      [this](const WindowInfo& window) { return snap_to_capture_grid(window.bounds); });
}

Rect Geometry::snap_to_capture_grid(const Rect& window_bounds) const {
  const auto reported = scale_at_point(window_bounds.center());
  if (!reported) return window_bounds;
  const double scale = *reported > 0 ? *reported : 1;
  return {window_bounds.x, window_bounds.y, snap(window_bounds.width, scale, kWindowGridColumn),
          snap(window_bounds.height, scale, kWindowGridRow)};
}

std::optional<WindowInfo> Geometry::window_info(std::string_view source) const {
  return window_number(source).and_then([this](std::uint32_t number) { return window_target(number); });
}

std::optional<WindowInfo> Geometry::window_target(platform::WindowNumber window) const {
  return windows_->find(window);
}

std::optional<std::int32_t> Geometry::window_pid(std::string_view source) const {
  return window_info(source).and_then([](const WindowInfo& window) { return window.pid; });
}

std::vector<WindowInfo> Geometry::onscreen_windows() const {
  auto windows = windows_->list();
  std::erase_if(windows, [](const WindowInfo& window) { return !window.on_screen; });
  return windows;
}

std::optional<std::vector<Rect>> Geometry::visible_region(std::string_view source, const Rect& rect) const {
  const auto number = window_number(source);
  if (!number) return std::nullopt;
  const auto windows = windows_->list();
  const auto subject = std::ranges::find(windows, *number, &WindowInfo::number);
  if (subject == windows.end()) return std::nullopt;

  std::vector<Rect> holes;
  for (auto above = windows.begin(); above != subject && holes.size() < kMostOccluders; ++above) {
    if (occludes(*above) && intersect(above->frame, rect)) holes.push_back(above->frame);
  }
  if (holes.empty()) return std::nullopt;
  return subtract_rects(rect, holes);
}

std::optional<double> Geometry::scale_at_point(Point point) const {
  return display_containing(point).transform(
      [](const auto& display) { return display.pixel_width / display.bounds.width; });
}

std::optional<std::string> Geometry::display_at_point(Point point) const {
  return display_containing(point).transform([](const auto& display) { return display_source(display.number); });
}

std::optional<Rect> Geometry::display_bounds_at_point(Point point) const {
  return display_containing(point).transform([](const auto& display) { return display.bounds; });
}

std::optional<std::uint32_t> Geometry::widest_display_pixels() const {
  std::uint32_t widest = 0;
  for (const auto& display : displays_->list()) widest = std::max(widest, display.pixel_width);
  return widest > 0 ? std::optional(widest) : std::nullopt;
}

std::optional<platform::DisplayInfo> Geometry::display_containing(Point point) const {
  for (const auto& display : displays_->list()) {
    if (display.bounds.contains(point)) return display;
  }
  return std::nullopt;
}

}  // namespace velnor::capture
