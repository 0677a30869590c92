#include "ax/screen.hpp"

#include <unistd.h>

#include "ax/walk.hpp"
#include "base/thread.hpp"
#include "capture/regions.hpp"
#include "capture/source_id.hpp"

namespace velnor::ax {
namespace {

constexpr std::size_t kMaxWindows = 60;
constexpr std::size_t kMaxTargets = 6;
constexpr double kMinSide = 96;
constexpr double kMinShareOnDisplay = 0.5;
constexpr double kMinShareVisible = 0.25;

double visible_area(const Rect& rect, std::span<const Rect> occluders) {
  double area = 0;
  for (const Rect& piece : capture::subtract_rects(rect, occluders)) area += piece.area();
  return area;
}

bool worth_reading(const Rect& bounds, const Rect& clip, std::span<const Rect> occluders) {
  return clip.width >= kMinSide && clip.height >= kMinSide && clip.area() / bounds.area() >= kMinShareOnDisplay &&
         visible_area(clip, occluders) / clip.area() >= kMinShareVisible;
}

Target to_target(const platform::WindowInfo& window, const Rect& clip, std::vector<Rect> occluders) {
  const std::string app = window.app.value_or(window.title.value_or("Window"));
  return {.source = capture::window_source(window.number),
          .pid = window.pid.value_or(0),
          .app = app,
          .title = window.title != app ? window.title : std::nullopt,
          .rect = clip,
          .occluders = std::move(occluders)};
}

std::optional<protocol::AxNode> read_screen_window(const Desktop& desktop, const Target& target, const Rect& display,
                                                   std::size_t limit) {
  auto tree = window_walk(desktop, target.source, target.source + '#', {.limit = limit});
  if (tree) tree = keep_showing(std::move(*tree), display, target.occluders);
  if (tree) tree->app = target.app;
  return tree;
}

}  // namespace

bool is_ordinary(const platform::WindowInfo& window, int own_pid) {
  return window.pid != own_pid && window.layer == platform::WindowLayer::normal && window.alpha > 0.01;
}

std::vector<Target> choose_targets(const Rect& display, std::span<const platform::WindowInfo> windows, int own_pid) {
  std::vector<Target> targets;
  std::vector<Rect> in_front;
  std::size_t considered = 0;
  for (const platform::WindowInfo& window : windows) {
    if (!is_ordinary(window, own_pid)) continue;
    if (++considered > kMaxWindows || targets.size() == kMaxTargets) break;
    const auto clip = intersect(window.bounds, display);
    if (!clip) continue;
    if (worth_reading(window.bounds, *clip, in_front)) targets.push_back(to_target(window, *clip, in_front));
    in_front.push_back(*clip);
  }
  return targets;
}

std::vector<Target> targets_on_display(const Desktop& desktop, std::string_view source) {
  const auto display = desktop.geometry.display_rect(source);
  return display ? choose_targets(*display, desktop.geometry.onscreen_windows(), getpid()) : std::vector<Target>();
}

std::optional<protocol::AxNode> keep_showing(protocol::AxNode node, const Rect& clip, std::span<const Rect> occluders) {
  for (auto& child : std::exchange(node.children, {})) {
    if (auto kept = keep_showing(std::move(child), clip, occluders)) node.children.push_back(std::move(*kept));
  }
  const auto on_display = node.frame ? intersect(std::make_from_tuple<Rect>(*node.frame), clip) : std::nullopt;
  if (on_display && visible_area(*on_display, occluders) > 0) return node;
  if (node.children.empty()) return std::nullopt;
  node.covered = node.frame.has_value();
  return node;
}

std::optional<protocol::AxNode> screen_snapshot(const Desktop& desktop, std::string_view source) {
  const Instant started = std::chrono::steady_clock::now();
  const auto display = desktop.geometry.display_rect(source);
  const auto targets = targets_on_display(desktop, source);
  if (!display || targets.empty()) return std::nullopt;

  std::vector<std::optional<protocol::AxNode>> trees(targets.size());
  std::vector<std::jthread> readers;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    readers.push_back(start_thread("ax-window", [&, i](std::stop_token) {
      trees[i] = read_screen_window(desktop, targets[i], *display, kNodeBudget / targets.size());
    }));
  }
  readers.clear();

  protocol::AxNode screen;
  screen.role = "AXScreen";
  screen.frame = display->to_array();
  for (auto& tree : trees) {
    if (tree) screen.children.push_back(std::move(*tree));
  }
  report_walk("ax: screen walk", fmt::format("{} {} of {} windows", source, screen.children.size(), targets.size()),
              started);
  return screen.children.empty() ? std::nullopt : std::optional(std::move(screen));
}

}  // namespace velnor::ax
