#include "ax/scroll.hpp"

#include <cmath>

#include "ax/actions.hpp"
#include "ax/hit_test.hpp"
#include "ax/log.hpp"
#include "ax/paths.hpp"

namespace velnor::ax {
namespace {

using platform::Axis;

constexpr double kBarStep = 1.5;
constexpr double kDeltaPerPage = 0.5;
constexpr int kMaxPages = 16;

/// A page counts: a browser scrolls its page with no scroll pane above it.
std::optional<AxElement> find_scroll_area(AxApplication& app, const AxElement& element) {
  return self_or_ancestor_with_role(app, element, {"AXScrollArea", "AXWebArea"});
}

struct ScrollBar {
  AxElement element;
  double value = 0;
};

std::optional<ScrollBar> movable_bar(AxApplication& app, const AxElement& area, Axis axis) {
  const auto children = app.inspect(area, AxDetail::shape).children;
  const auto places = app.inspect_all(children, AxDetail::place);
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (places[i].axis != axis || !places[i].enabled) continue;
    const AxInfo bar = app.inspect(children[i], AxDetail::full);
    const double* const value = bar.value ? std::get_if<double>(&*bar.value) : nullptr;
    if (bar.role == "AXScrollBar" && value != nullptr) return ScrollBar{children[i], *value};
  }
  return std::nullopt;
}

void scroll_axis(AxApplication& app, const AxElement& area, Axis axis, double delta, double& remainder) {
  if (delta == 0 || std::isnan(delta)) return;
  if (const auto bar = movable_bar(app, area, axis)) {
    std::ignore = app.set_value(bar->element, std::clamp(bar->value + kBarStep * delta, 0.0, 1.0));
    remainder = 0;
    return;
  }
  const int pages = take_pages(remainder, delta);
  const std::string_view action = axis == Axis::vertical ? (pages > 0 ? "AXScrollDownByPage" : "AXScrollUpByPage")
                                                         : (pages > 0 ? "AXScrollRightByPage" : "AXScrollLeftByPage");
  for (int done = 0; done < std::abs(pages); ++done) {
    if (!perform(app, area, action)) break;
  }
}

void scroll(AxApplication& app, const AxElement& area, ScrollDelta delta, ScrollRemainder& remainder) {
  scroll_axis(app, area, Axis::vertical, delta.y, remainder.y);
  scroll_axis(app, area, Axis::horizontal, delta.x, remainder.x);
}

}  // namespace

std::optional<NodeInArea> resolve_scroll_area(const Desktop& desktop, std::string_view source, std::string_view path) {
  auto window = open_window(desktop, source);
  auto node = window ? replay_path(*window->app, window->element, path) : std::nullopt;
  if (!node) {
    kLog.debug("scroll node {:?} not found in {}", path, source);
    return std::nullopt;
  }
  auto area = find_scroll_area(*window->app, *node);
  if (!area) {
    kLog.debug("no AXScrollArea at/above node {:?} in {}", path, source);
    return std::nullopt;
  }
  return NodeInArea{std::move(window->app), std::move(*node), std::move(*area)};
}

void scroll_at(const Desktop& desktop, std::string_view source, Point fraction, ScrollDelta delta,
               ScrollRemainder& remainder) {
  const auto picture = desktop.geometry.window_capture_rect(source);
  const auto window = picture ? open_window(desktop, source) : std::nullopt;
  if (!window) return;
  const Point point{picture->x + std::clamp(fraction.x, 0.0, 1.0) * picture->width,
                    picture->y + std::clamp(fraction.y, 0.0, 1.0) * picture->height};
  AxApplication& app = *window->app;
  if (const auto area = find_scroll_area(app, search_at_point(app, window->element, point))) {
    scroll(app, *area, delta, remainder);
  } else {
    kLog.debug("no AXScrollArea at ({},{}) in pid {}", point.x, point.y,
               desktop.geometry.window_pid(source).value_or(0));
  }
}

void scroll_node(const Desktop& desktop, std::string_view source, std::string_view path, ScrollDelta delta,
                 ScrollRemainder& remainder) {
  if (const auto found = resolve_scroll_area(desktop, source, path)) scroll(*found->app, found->area, delta, remainder);
}

int take_pages(double& remainder, double delta) {
  const double total = remainder + delta;
  const double pages = std::trunc(total / kDeltaPerPage);
  if (std::abs(pages) <= kMaxPages) {
    remainder = total - pages * kDeltaPerPage;
    return static_cast<int>(pages);
  }
  remainder = 0;
  if (std::isnan(pages)) return 0;
  return pages > 0 ? kMaxPages : -kMaxPages;
}

std::optional<ScrollTarget> scroll_area(const Desktop& desktop, std::string_view source, std::string_view path) {
  const auto found = resolve_scroll_area(desktop, source, path);
  if (!found) return std::nullopt;
  const AxInfo area = found->app->inspect(found->area, AxDetail::shape);
  if (area.role.empty() || !area.frame) return std::nullopt;
  const auto bar = movable_bar(*found->app, found->area, Axis::vertical);
  return ScrollTarget{area.role, *area.frame, bar ? std::optional(bar->value) : std::nullopt};
}

bool scroll_set_value(const Desktop& desktop, std::string_view source, std::string_view path, double value) {
  const auto found = resolve_scroll_area(desktop, source, path);
  const auto bar = found ? movable_bar(*found->app, found->area, Axis::vertical) : std::nullopt;
  return bar && found->app->set_value(bar->element, std::clamp(value, 0.0, 1.0));
}

std::optional<AxElement> enclosing_scroll_area(AxApplication& app, const AxElement& element) {
  const auto parent = app.parent(element);
  return parent ? self_or_ancestor_with_role(app, *parent, {"AXScrollArea"}, kMaxAncestors - 1) : std::nullopt;
}

}  // namespace velnor::ax
