#pragma once

#include <string>

#include "ax/desktop.hpp"
#include "base/function_ref.hpp"

/// A node's id is its path of child indices from the window, such as "2/0/5"; the window's own is empty. In a display's
/// tree the window's source comes first: "window:12#2/0/5". An id names a position, whatever stands there now.
namespace velnor::ax {

std::string child_id(std::string_view parent, std::size_t index);

struct NodePath {
  std::string window;
  std::string path;

  bool operator==(const NodePath&) const = default;
};

/// Splits an id, and refuses one that reaches outside `source`: a window source takes only its own nodes, a display
/// those of the windows that show on it.
std::optional<NodePath> window_of(const Desktop& desktop, std::string_view source, std::string_view id);

std::optional<AxElement> replay_path(AxApplication& app, AxElement start, std::string_view path);
/// The same for many paths from one start, a level at a time, each shared step taken once.
std::vector<std::optional<AxElement>> replay_paths(AxApplication& app, const AxElement& start,
                                                   std::span<const std::string> paths);

/// For callers that track an element and would rather lose it than wait: its time-outs are short.
std::optional<Located> node_element(const Desktop& desktop, std::string_view source, std::string_view id);

/// The elements of many ids at once, each window found only once. `found` is called once for each window that holds
/// any of them, with the indices in `ids` of those found there and their elements.
void node_elements(
    const Desktop& desktop, std::string_view source, std::span<const std::string> ids,
    FunctionRef<void(Located& window, std::span<const std::pair<std::size_t, AxElement>> elements)> found);

/// A node's whole value.
std::optional<std::string> node_text(const Desktop& desktop, std::string_view source, std::string_view id);

inline constexpr int kMaxAncestors = 24;

/// The first that is `wanted` of the element and its nearest ancestors.
std::optional<AxElement> find_upwards(AxApplication& app, AxElement element, FunctionRef<bool(const AxElement&)> wanted,
                                      int max_ancestors = kMaxAncestors);
std::optional<AxElement> self_or_ancestor_with_role(AxApplication& app, const AxElement& element,
                                                    std::initializer_list<std::string_view> roles,
                                                    int max_ancestors = kMaxAncestors);

}  // namespace velnor::ax
