#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

/// The accessibility elements of a captured picture as the captures library keeps them: each window's tree, with
/// boxes in pixels of the picture.
namespace velnor::capture {

struct UiNode {
  std::string id;
  std::string role;
  std::optional<std::string> subrole;
  std::optional<std::string> identifier;
  std::optional<std::string> label;
  std::optional<std::string> value;
  /// The value's full length in characters, when `value` was cut.
  std::optional<std::uint64_t> value_len;
  std::optional<double> min;
  std::optional<double> max;
  std::array<std::int64_t, 4> bbox{};
  std::vector<std::string> actions;
  bool enabled = true;
  bool focused = false;
  bool selected = false;
  /// Not itself visible in the picture; kept for the visible elements below it.
  bool covered = false;
  std::vector<UiNode> children;
  JSON_FIELDS(id, role, subrole, identifier, label, value, value_len, min, max, bbox, (actions, if_not_empty),
              (enabled, if_false), (focused, if_true), (selected, if_true), (covered, if_true),
              (children, if_not_empty))

  bool operator==(const UiNode&) const = default;
};

struct UiWindow {
  std::string id;
  std::string app;
  std::optional<std::string> title;
  std::array<std::int64_t, 4> bbox{};
  UiNode root;
  JSON_FIELDS(id, app, title, bbox, root)

  bool operator==(const UiWindow&) const = default;
};

struct UiPass {
  std::string engine;
  std::vector<UiWindow> windows;
  JSON_FIELDS(engine, windows)

  bool operator==(const UiPass&) const = default;
};

}  // namespace velnor::capture
