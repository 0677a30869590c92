#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/displays.hpp"

#include "platform/linux/x11/connection.hpp"

#include <X11/extensions/Xrandr.h>

namespace velnor::platform::x11 {

/// Fails on a server whose RandR is older than 1.5.
Result<Connection> open_with_randr();

/// One round trip. A display's number is the id of its output.
std::vector<DisplayInfo> list_displays(Connection& x);

/// Each is null when the server refuses.
XPtr<XRRScreenResources, XRRFreeScreenResources> screen_resources(Connection& x);
XPtr<XRROutputInfo, XRRFreeOutputInfo> output_info(Connection& x, XRRScreenResources& resources, RROutput output);
XPtr<XRRCrtcInfo, XRRFreeCrtcInfo> crtc_info(Connection& x, XRRScreenResources& resources, RRCrtc crtc);

/// From now on, any change to the displays sends the connection an event.
void select_display_changes(Connection& x);

/// The name that the host gave to an output when it made a virtual monitor of it.
std::optional<std::string> output_label(Connection& x, RROutput output);
void set_output_label(Connection& x, RROutput output, const std::optional<std::string>& label);

}  // namespace velnor::platform::x11
