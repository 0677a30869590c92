#include "ax/hit_test.hpp"

#include <limits>

#include "ax/walk.hpp"

namespace velnor::ax {
namespace {

bool contains_with_edges(const Rect& frame, Point point) {
  return frame.x <= point.x && point.x <= frame.right() && frame.y <= point.y && point.y <= frame.bottom();
}

std::vector<AxElement> children_of(AxApplication& app, std::span<const AxElement> parents) {
  const auto infos = app.inspect_all(parents, AxDetail::shape);
  std::vector<AxElement> children;
  for (std::size_t i = 0; i < parents.size(); ++i) {
    for (auto& child : onscreen_children(app, parents[i], infos[i], std::nullopt)) {
      children.push_back(std::move(child.element));
    }
  }
  children.resize(std::min(children.size(), kNodeBudget));
  return children;
}

}  // namespace

AxElement search_at_point(AxApplication& app, const AxElement& window, Point point) {
  AxElement best = window;
  std::vector<AxElement> level{window};
  for (int depth = 0; depth < kDepthLimit && !level.empty(); ++depth) {
    const auto children = children_of(app, std::exchange(level, {}));
    const auto places = app.inspect_all(children, AxDetail::place);
    double smallest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < children.size(); ++i) {
      const auto& frame = places[i].frame;
      if (places[i].out_of_sight() || (frame && !contains_with_edges(*frame, point))) continue;
      level.push_back(children[i]);  // Without a frame it can't be hit, but what it holds can.
      if (!frame || places[i].hidden || frame->area() > smallest) continue;
      smallest = frame->area();
      best = children[i];
    }
  }
  return best;
}

std::optional<int> pixel_owner_pid(const Desktop& desktop, Point point) {
  for (const platform::WindowInfo& window : desktop.geometry.onscreen_windows()) {
    if (window.frame.contains(point)) return window.pid;
  }
  return std::nullopt;
}

}  // namespace velnor::ax
