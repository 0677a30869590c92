#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/enum_names.hpp"
#include "base/json.hpp"

/// A scrolling capture: one scrollable area of a display turned into a single tall picture, scrolled by the host
/// through the accessibility tree or the wheel, or by the operator while the host watches.
namespace velnor::shots::scroll_shot {

/// How the content is scrolled.
enum class Method { ax, automatic, manual };
ENUM_NAMES(Method, "ax", "auto", "manual")

/// As log lines print it: "Ax", "Auto", "Manual".
std::string_view log_name(Method method);

/// What a finish request asks for. Read from an object by name, or from [method, area]; a method is its name or an
/// object {name: null}.
struct Request {
  Method method = Method::automatic;
  /// The id of the offered region that was picked.
  std::optional<std::string> area;
  JSON_FIELDS(method, area)
};

/// The element that an Ax run scrolls: "element:<window>:<path>", where the window is "window:<n>" and the path, which
/// may be empty, follows the id's last colon.
struct Pick {
  std::string window;
  std::string path;
  bool operator==(const Pick&) const = default;
};

/// None for any other id.
std::optional<Pick> parse_pick(std::string_view id);

}  // namespace velnor::shots::scroll_shot
