#pragma once

#include <optional>
#include <string>

#include "base/enum_names.hpp"
#include "capture/geometry.hpp"

namespace velnor::input {

/// The first is for the caller that checks the permission.
enum class ForegroundError : std::uint8_t { disabled, not_shared_window, not_found, activation_declined };
ENUM_NAMES(ForegroundError, "bring-to-front is disabled", "source is not a shared window",
           "window or owning app not found", "OS declined to activate the app")

/// Restores a window source, moves it onto `target` when that is a display, and activates it. May block for a second.
Result<void, ForegroundError> bring_to_front(const capture::Geometry& geometry, std::string_view source,
                                             const std::optional<std::string>& target);

/// Where a window goes on the display `target`: as near as fits to its place on the display that it comes from, or to
/// the middle when it comes from none. Empty when it is there already.
std::optional<Point> place_on_display(const Rect& window, const std::optional<Rect>& from, const Rect& target);

/// The process whose window has the keyboard.
std::optional<std::int32_t> frontmost_app_pid(platform::Windows& windows);

}  // namespace velnor::input
