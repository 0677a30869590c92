#pragma once

#include <string>

#include "ax/desktop.hpp"

/// Scrolling without the wheel, which works in a window that is not in front.
namespace velnor::ax {

/// Positive is right and down.
struct ScrollDelta {
  double x = 0;
  double y = 0;
};

/// What is left of the deltas that were too small for a page. The caller keeps it from one scroll to the next.
struct ScrollRemainder {
  double x = 0;
  double y = 0;
};

/// Scrolls the area under a point, given as fractions of a window source's picture.
void scroll_at(const Desktop& desktop, std::string_view source, Point fraction, ScrollDelta delta,
               ScrollRemainder& remainder);

/// Scrolls the area at or above a node. `path` is relative to the window.
void scroll_node(const Desktop& desktop, std::string_view source, std::string_view path, ScrollDelta delta,
                 ScrollRemainder& remainder);

/// Adds `delta` to `remainder` and takes out the whole pages, of which it gives at most a few. Negative is back.
int take_pages(double& remainder, double delta);

/// A node, the scroll area at or above it (a scroll pane, or a web page), and the conversation that found them.
struct NodeInArea {
  std::unique_ptr<AxApplication> app;
  AxElement node;
  AxElement area;
};

/// `path` is relative to the window. None when the window, the node or an area above it can't be found.
std::optional<NodeInArea> resolve_scroll_area(const Desktop& desktop, std::string_view source, std::string_view path);

/// The scroll area's role and frame, and where it stands.
struct ScrollTarget {
  std::string role;
  Rect frame;
  /// From 0 to 1; absent when the area can't be moved vertically.
  std::optional<double> value;
};

/// The scroll area at or above a node, with its vertical position.
std::optional<ScrollTarget> scroll_area(const Desktop& desktop, std::string_view source, std::string_view path);
bool scroll_set_value(const Desktop& desktop, std::string_view source, std::string_view path, double value);

/// The nearest scroll area above an element, within its window.
std::optional<AxElement> enclosing_scroll_area(AxApplication& app, const AxElement& element);

}  // namespace velnor::ax
