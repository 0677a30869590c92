#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "gst/handles.hpp"
#include "recording/devices.hpp"

namespace velnor::recording {

/// The source element of the device with that id, or of the default one. The id picks a device; it is never read as
/// part of a launch line.
Result<gst::Element> open_device(DeviceKind kind, const std::optional<std::string>& id);

}  // namespace velnor::recording
