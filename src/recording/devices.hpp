#pragma once

#include <string>
#include <vector>

#include "base/json.hpp"

namespace velnor::recording {

/// A microphone or a camera, as the system's device monitor lists it.
struct Device {
  /// What a setting stores to choose it again.
  std::string id;
  std::string name;
  bool is_default = false;
  JSON_FIELDS(id, name, is_default)
};

enum class DeviceKind { microphone, camera };

/// Microphones leave out the monitors of what the speakers play. Empty when nothing can be listed.
std::vector<Device> list_devices(DeviceKind kind);

}  // namespace velnor::recording
