#pragma once

#include <string>

#include "ax/desktop.hpp"
#include "protocol/vocabulary.hpp"

namespace velnor::ax {

struct NodeAction {
  protocol::AxActionKind kind;
  /// The value to write, or the name of the action to perform.
  std::string text = {};
};

/// "AX" and 1 to 62 ASCII letters or digits.
bool is_action_name(std::string_view name);

bool perform(AxApplication& app, const AxElement& element, std::string_view action);

/// What the element can't do itself falls to its nearest ancestor that can.
bool apply(AxApplication& app, const AxElement& element, const NodeAction& action);

/// `id` may also name a choice in a menu's snapshot.
bool activate_node(const Desktop& desktop, std::string_view source, std::string_view id, const NodeAction& action);

/// Acts on what a window source has under a point on screen, without moving the pointer or raising the window.
bool activate_at_point(const Desktop& desktop, std::string_view source, Point point, const NodeAction& action);

}  // namespace velnor::ax
