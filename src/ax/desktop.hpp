#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "capture/geometry.hpp"
#include "platform/accessibility.hpp"

/// Reads the interfaces of other applications and acts on them. Whatever takes a `Desktop` or an application blocks on
/// that application, so call it from a thread that may block; any number of threads may do so at once.
namespace velnor::ax {

using platform::AxApplication;
using platform::AxDetail;
using platform::AxElement;
using platform::AxInfo;

/// How long an application may take over one answer.
inline constexpr Duration kTimeout = 1s;

/// A cheap value.
struct Desktop {
  platform::Accessibility& accessibility;
  capture::Geometry geometry;
};

/// An element, and the conversation through which it was found.
struct Located {
  std::unique_ptr<AxApplication> app;
  AxElement element;
  /// Points on screen to one of the application's units.
  double scale = 1;
};

struct WindowMatch {
  std::size_t index = 0;
  /// Points on screen to one of the application's units.
  double scale = 1;

  bool operator==(const WindowMatch&) const = default;
};

/// Finds `wanted` among its application's windows by its outline, and among several in one place by its title and by
/// whether it is `active`. It never guesses: without a match, only an application's sole window is taken.
std::optional<WindowMatch> resolve_window(std::span<const AxInfo> windows, const platform::WindowInfo& wanted,
                                          bool active);

/// The element of a window source.
std::optional<Located> window_elements(const Desktop& desktop, std::string_view source, Duration timeout = kTimeout);
/// The same, after asking applications to expose their interfaces.
std::optional<Located> open_window(const Desktop& desktop, std::string_view source, Duration timeout = kTimeout);

}  // namespace velnor::ax
