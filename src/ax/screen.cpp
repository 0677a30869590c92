#include "ax/screen.hpp"

#include <system_error>

#include "ax/log.hpp"
#include "ax/walk.hpp"
#include "base/thread.hpp"
#include "capture/regions/windows.hpp"
#include "capture/source_id.hpp"

namespace velnor::ax {
namespace {

using capture::regions::visible_area;

constexpr std::size_t kMaxTargets = 6;
constexpr double kMinShareVisible = 0.25;

Target to_target(capture::regions::Covered window) {
  return {.source = capture::window_source(window.number),
          .pid = window.pid.value_or(0),
          .app = std::move(window.app),
          .title = std::move(window.title),
          .rect = window.clip,
          .occluders = std::move(window.above)};
}

std::optional<protocol::AxNode> read_screen_window(const Desktop& desktop, const Target& target, const Rect& display,
                                                   std::size_t limit) {
  auto tree = window_walk(desktop, target.source, target.source + '#', {.limit = limit});
  if (tree) tree = keep_showing(std::move(*tree), display, target.occluders);
  if (tree) tree->app = target.app;
  return tree;
}

}  // namespace

std::vector<Target> choose_targets(const Rect& display, std::vector<capture::regions::Window> windows) {
  std::vector<Target> targets;
  for (auto& window : capture::regions::covered_in(display, std::move(windows))) {
    if (targets.size() == kMaxTargets) break;
    if (capture::regions::shows_enough(window, kMinShareVisible)) targets.push_back(to_target(std::move(window)));
  }
  return targets;
}

std::vector<Target> targets_on_display(const Desktop& desktop, std::string_view source) {
  const auto display = desktop.geometry.display_rect(source);
  if (!display) return {};
  return choose_targets(*display, capture::regions::onscreen_windows(desktop.geometry));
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
    try {
      readers.push_back(start_thread("ax-window", [&, i](std::stop_token) {
        trees[i] = read_screen_window(desktop, targets[i], *display, kNodeBudget / targets.size());
      }));
    } catch (const std::system_error& error) {
      kLog.debug("ax: {} is left out, for want of a thread: {}", targets[i].source, error.what());
    }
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
