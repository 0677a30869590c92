#pragma once

#include "ax/desktop.hpp"
#include "protocol/records.hpp"

namespace velnor::ax {

inline constexpr std::size_t kNodeBudget = 5000;
/// The children of a node this deep are not read.
inline constexpr int kDepthLimit = 40;

struct Budget {
  std::size_t limit = kNodeBudget;
  std::size_t visited = 0;
};

struct WalkOptions {
  bool in_web_area = false;
  /// Toolkits list the choices of closed menus too. Only a menu's own snapshot wants them.
  bool with_closed_menus = false;
};

/// An element and its subtree. A tree larger than the budget is read from the top and the left.
protocol::AxNode walk(AxApplication& app, const AxElement& root, std::string id, Budget& budget,
                      WalkOptions options = {});

std::optional<protocol::AxNode> window_walk(const Desktop& desktop, std::string_view source, std::string root_id = "",
                                            Budget budget = {});

/// All of an element's children, but of a long list only those that show. `info` holds at least the element's shape;
/// only the vertical extent of `clip` counts.
std::vector<platform::AxChild> onscreen_children(AxApplication& app, const AxElement& element, const AxInfo& info,
                                                 const std::optional<Rect>& clip);

/// Logs how long a walk took, with a warning when it stalled.
void report_walk(std::string_view label, std::string_view detail, Instant started);

}  // namespace velnor::ax
