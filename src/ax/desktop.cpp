#include "ax/desktop.hpp"

#include <cmath>

namespace velnor::ax {
namespace {

constexpr double kPositionTolerance = 4;
constexpr double kSizeTolerance = 6;
constexpr double kScales[] = {1, 2, 3};

bool fits(const Rect& frame, double scale, const Rect& outline) {
  const auto near = [scale](double own, double on_screen, double tolerance) {
    return std::abs(own * scale - on_screen) <= tolerance;
  };
  return near(frame.x, outline.x, kPositionTolerance) && near(frame.y, outline.y, kPositionTolerance) &&
         near(frame.width, outline.width, kSizeTolerance) && near(frame.height, outline.height, kSizeTolerance);
}

}  // namespace

std::optional<WindowMatch> resolve_window(std::span<const AxInfo> windows, const platform::WindowInfo& wanted,
                                          bool active) {
  // Toolkits differ in whether a window's frame includes its title bar or its shadow.
  const Rect outlines[] = {wanted.bounds, wanted.frame, wanted.surface};
  std::vector<WindowMatch> matches;
  for (std::size_t index = 0; index < windows.size(); ++index) {
    const auto& frame = windows[index].frame;
    const auto* const scale = std::ranges::find_if(kScales, [&](double s) {
      return frame && std::ranges::any_of(outlines, [&](const Rect& outline) { return fits(*frame, s, outline); });
    });
    if (scale != std::end(kScales)) matches.emplace_back(index, *scale);
  }
  if (matches.empty() && windows.size() == 1) return WindowMatch{};

  // A window's accessible name need not be its title, so the title only counts when some window has it.
  if (wanted.title && contains(windows, *wanted.title, &AxInfo::title)) {
    std::erase_if(matches, [&](const WindowMatch& match) { return windows[match.index].title != wanted.title; });
  }
  if (matches.size() > 1) {
    std::erase_if(matches, [&](const WindowMatch& match) { return windows[match.index].active != active; });
  }
  return matches.size() == 1 ? std::optional(matches.front()) : std::nullopt;
}

std::optional<Located> window_elements(const Desktop& desktop, std::string_view source, Duration timeout) {
  const auto window = desktop.geometry.window_info(source);
  if (!window || !window->pid) return std::nullopt;
  auto app = desktop.accessibility.open(*window->pid, timeout);
  if (!app) return std::nullopt;

  const bool active = desktop.geometry.windows().active() == window->number;
  const auto candidates = app->windows();
  const auto match = resolve_window(app->inspect_all(candidates, AxDetail::shape), *window, active);
  if (!match) return std::nullopt;
  app->set_scale(match->scale);
  return Located{std::move(app), candidates[match->index], match->scale};
}

std::optional<Located> open_window(const Desktop& desktop, std::string_view source, Duration timeout) {
  desktop.accessibility.enable();
  return window_elements(desktop, source, timeout);
}

}  // namespace velnor::ax
