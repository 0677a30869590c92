#include "ax/menus.hpp"

#include <array>
#include <thread>

#include "ax/actions.hpp"
#include "ax/log.hpp"
#include "ax/paths.hpp"
#include "ax/walk.hpp"

namespace velnor::ax {
namespace {

using platform::AxChild;

constexpr std::string_view kMenuBar = "menubar";
constexpr Duration kSettlePause = 60ms;
constexpr int kLooks = 3;
constexpr int kMenuAncestors = 6;
constexpr int kWebAreaAncestors = 11;

enum class Opening { expand, show_menu, press };

std::array<Opening, 2> opening_plan(std::string_view role) {
  if (role == "AXPopUpButton" || role == "AXMenuBarItem" || role == "AXMenuButton" || role == "AXMenuItem") {
    return {Opening::press, Opening::show_menu};
  }
  if (role == "AXComboBox") return {Opening::expand, Opening::show_menu};
  return {Opening::show_menu, Opening::expand};
}

bool try_opening(AxApplication& app, const AxElement& element, const AxInfo& info, Opening method) {
  if (method == Opening::expand) return app.set_expanded(element, true).has_value();
  const std::string_view action = method == Opening::press ? "AXPress" : "AXShowMenu";
  return info.supports(action) && perform(app, element, action);
}

std::optional<AxChild> options_child(AxApplication& app, const AxInfo& parent, bool on_self) {
  const auto children = app.inspect_all(parent.children, AxDetail::shape);
  for (std::size_t index = 0; const AxInfo& child : children) {
    const bool is_list =
        child.role == "AXMenu" || (on_self && (child.role == "AXList" || child.role == "AXScrollArea"));
    // A closed menu counts when it is the element's own and already lists its choices.
    if (is_list && (!child.hidden || (on_self && child.child_count > 0))) return AxChild{index, parent.children[index]};
    ++index;
  }
  return std::nullopt;
}

std::optional<AxChild> find_options_root(AxApplication& app, const AxElement& element) {
  std::optional<AxChild> root;
  const auto ends_search = [&](const AxElement& holder) {
    const bool on_self = holder == element;
    const AxInfo info = app.inspect(holder, AxDetail::shape);
    root = options_child(app, info, on_self);
    if (root && !on_self) kLog.debug("menu found on an ancestor at child index {}", root->index);
    return root || info.role == "AXWindow";
  };
  find_upwards(app, element, ends_search, kMenuAncestors);
  return root;
}

struct Options {
  AxChild root;
  bool opened_by_us = false;
};

std::optional<Options> open_options(AxApplication& app, const AxElement& element) {
  if (auto root = find_options_root(app, element)) return Options{std::move(*root)};
  const AxInfo info = app.inspect(element, AxDetail::full);
  for (const Opening method : opening_plan(info.role)) {
    // Pressing an item that has no menu would carry out its command.
    if (method == Opening::press && info.role == "AXMenuItem" && info.child_count == 0) continue;
    if (!try_opening(app, element, info, method)) continue;
    for (int look = 0; look < kLooks; ++look) {
      std::this_thread::sleep_for(kSettlePause);
      if (auto root = find_options_root(app, element)) return Options{std::move(*root), true};
    }
  }
  kLog.debug("no menu materialized for role {}", info.role);
  return std::nullopt;
}

bool dismiss_options(AxApplication& app, const AxElement& element) {
  const auto root = find_options_root(app, element);
  const bool cancelled = root && perform(app, root->element, "AXCancel");
  // Collapsing is a toggle underneath: on top of a cancel that is still on its way, it would open the menu again.
  if (!cancelled) std::ignore = app.set_expanded(element, false);
  return cancelled;
}

}  // namespace

std::optional<protocol::AxNode> menu_snapshot(const Desktop& desktop, std::string_view source, std::string_view id) {
  const auto node = window_of(desktop, source, id);
  const auto window = node ? open_window(desktop, node->window) : std::nullopt;
  if (!window) return std::nullopt;
  AxApplication& app = *window->app;
  Budget budget;

  if (node->path == kMenuBar) {
    const auto bar = app.menu_bar(window->element);
    if (!bar) return std::nullopt;
    return walk(app, *bar, fmt::format("{}!", id), budget, {.with_closed_menus = true});
  }

  const auto element = replay_path(app, window->element, node->path);
  const auto options = element ? open_options(app, *element) : std::nullopt;
  if (!options) return std::nullopt;
  const auto& [index, root] = options->root;
  const bool in_web_area = self_or_ancestor_with_role(app, root, {"AXWebArea"}, kWebAreaAncestors).has_value();
  auto tree = walk(app, root, fmt::format("{}!{}", id, index), budget, {in_web_area, true});
  if (options->opened_by_us) dismiss_options(app, *element);
  return tree;
}

bool close_menu(const Desktop& desktop, std::string_view source, std::string_view id) {
  const auto node = window_of(desktop, source, id);
  const auto window = node ? window_elements(desktop, node->window) : std::nullopt;
  if (!window) return false;
  AxApplication& app = *window->app;

  if (node->path == kMenuBar) {
    const auto bar = app.menu_bar(window->element);
    return bar && perform(app, *bar, "AXCancel");
  }
  const auto element = replay_path(app, window->element, node->path);
  return element && dismiss_options(app, *element);
}

std::optional<AxElement> replay_menu_path(AxApplication& app, const AxElement& window, std::string_view path) {
  const std::size_t mark = path.find('!');
  if (mark == path.npos) return replay_path(app, window, path);
  const std::string_view owner_path = path.substr(0, mark);
  const std::string_view choice = path.substr(mark + 1);

  if (owner_path == kMenuBar) {
    const auto bar = app.menu_bar(window);
    return bar ? replay_path(app, *bar, choice) : std::nullopt;
  }
  const auto owner = replay_path(app, window, owner_path);
  const auto options = owner ? open_options(app, *owner) : std::nullopt;
  if (!options) return std::nullopt;
  const std::size_t slash = choice.find('/');
  auto element = replay_path(app, options->root.element, slash == choice.npos ? "" : choice.substr(slash + 1));
  if (!element && options->opened_by_us) dismiss_options(app, *owner);
  return element;
}

}  // namespace velnor::ax
