#include "ax/actions.hpp"

#include <fmt/ranges.h>

#include <cmath>
#include <limits>

#include "ax/hit_test.hpp"
#include "ax/log.hpp"
#include "ax/menus.hpp"
#include "ax/paths.hpp"
#include "base/text.hpp"

namespace velnor::ax {
namespace {

bool supports_action(AxApplication& app, const AxElement& element, std::string_view action) {
  return app.inspect(element, AxDetail::full).supports(action);
}

/// The first that supports the action decides: its failure is not retried further up.
bool perform_on_self_or_ancestor(AxApplication& app, const AxElement& element, std::string_view action) {
  const auto able = find_upwards(app, element, [&](const AxElement& e) { return supports_action(app, e, action); });
  return able && perform(app, *able, action);
}

bool press(AxApplication& app, const AxElement& element) {
  if (perform_on_self_or_ancestor(app, element, "AXPress")) return true;
  const auto row = self_or_ancestor_with_role(app, element, {"AXRow"});
  return row && app.set_selected(*row);
}

bool pick(AxApplication& app, const AxElement& element) {
  for (const std::string_view action : {"AXPress", "AXPick"}) {
    if (supports_action(app, element, action) && perform(app, element, action)) return true;
  }
  if (!app.set_selected(element)) return false;
  if (const auto owner = self_or_ancestor_with_role(app, element, {"AXPopUpButton", "AXComboBox"})) {
    perform(app, *owner, "AXConfirm");
  }
  return true;
}

std::optional<platform::AxValue> typed_value(std::string_view text) {
  if (text == "true" || text == "false") return text == "true";
  if (text.starts_with('+')) text.remove_prefix(1);
  if (const auto number = text::parse_number<double>(text); number && std::isfinite(*number)) return *number;
  return std::nullopt;
}

/// A text element gets the text as it was written, even where it also holds a number; the others get a typed value
/// where they take one.
bool write_value(AxApplication& app, const AxElement& element, const std::string& text) {
  if (app.selected_range(element)) {
    std::ignore = app.set_focused(element);
    if (app.inspect(element, AxDetail::place).editable) {
      // Replacing all of the text is selecting it and then typing over it, in one step.
      const bool written = app.replace_text(element, {0, std::numeric_limits<std::size_t>::max()}, text).has_value();
      kLog.debug("ax text: select-all {}, write {}", written, written);
      return written;
    }
    kLog.debug("ax text: AXSelectedText not settable, falling back to a value write");
  }
  if (const auto typed = typed_value(text); typed && app.set_value(element, *typed)) return true;
  return app.set_value(element, text).has_value();
}

std::string ax_chain_debug(AxApplication& app, const AxElement& element) {
  std::vector<std::string> links;
  find_upwards(app, element, [&](const AxElement& link) {
    const AxInfo info = app.inspect(link, AxDetail::full);
    links.push_back(fmt::format("{}{}", info.role.empty() ? "?" : info.role, info.actions));
    return false;
  });
  return fmt::format("{}", fmt::join(links, " < "));
}

}  // namespace

bool is_action_name(std::string_view name) {
  const auto is_alphanumeric = [](char c) {
    return ('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z') || ('0' <= c && c <= '9');
  };
  return name.size() >= 3 && name.size() <= 64 && name.starts_with("AX") && std::ranges::all_of(name, is_alphanumeric);
}

bool perform(AxApplication& app, const AxElement& element, std::string_view action) {
  const auto done = app.perform(element, action);
  if (!done) kLog.debug("AXPerformAction({}) failed: {}", action, done.error());
  return done.has_value();
}

bool apply(AxApplication& app, const AxElement& element, const NodeAction& action) {
  switch (action.kind) {
    using enum protocol::AxActionKind;
    case press: return ax::press(app, element);
    case show_menu: return perform_on_self_or_ancestor(app, element, "AXShowMenu");
    case increment: return perform_on_self_or_ancestor(app, element, "AXIncrement");
    case decrement: return perform_on_self_or_ancestor(app, element, "AXDecrement");
    case confirm: return perform_on_self_or_ancestor(app, element, "AXConfirm");
    case focus:
      return find_upwards(app, element, [&](const AxElement& e) { return app.set_focused(e).has_value(); }).has_value();
    case set_value:
      return find_upwards(app, element, [&](const AxElement& e) { return write_value(app, e, action.text); })
          .has_value();
    case pick: return ax::pick(app, element);
    case perform:
      if (is_action_name(action.text)) return perform_on_self_or_ancestor(app, element, action.text);
      kLog.debug("rejected ax action name {:?}", action.text);
      return false;
  }
  std::unreachable();
}

bool activate_node(const Desktop& desktop, std::string_view source, std::string_view id, const NodeAction& action) {
  const auto node = window_of(desktop, source, id);
  const auto window = node ? open_window(desktop, node->window) : std::nullopt;
  if (!window) return false;
  const auto element = replay_menu_path(*window->app, window->element, node->path);
  if (!element) {
    kLog.debug("ax node {:?} not found in {}", node->path, source);
    return false;
  }
  return apply(*window->app, *element, action);
}

bool activate_at_point(const Desktop& desktop, std::string_view source, Point point, const NodeAction& action) {
  const auto pid = desktop.geometry.window_pid(source);
  if (!pid) return false;
  const auto window = open_window(desktop, source);
  if (!window) {
    kLog.debug("no AX window for {} (pid {})", source, *pid);
    return false;
  }
  const AxElement target = search_at_point(*window->app, window->element, point);
  if (apply(*window->app, target, action)) return true;
  // No click may follow in a window that is behind, and yet a tap must be able to say where typing goes.
  if (action.kind == protocol::AxActionKind::press && window->app->inspect(target, AxDetail::place).editable &&
      !window->app->inspect(window->element, AxDetail::place).active) {
    std::ignore = window->app->set_focused(target);
  }
  kLog.debug("no actionable AX element at ({},{}) in {}; chain: {}", point.x, point.y, source,
             ax_chain_debug(*window->app, target));
  return false;
}

}  // namespace velnor::ax
