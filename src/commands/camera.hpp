#pragma once

#include "base/async/runtime.hpp"
#include "commands/table.hpp"

namespace velnor::hub {
class Events;
}
namespace velnor::camera_ext {
class Activation;
class CameraExtState;
}  // namespace velnor::camera_ext

namespace velnor::commands {

/// The virtual camera: starting and stopping its service, and what the feeder's probe finds.
void add_camera_commands(Table& table, Runtime& runtime, hub::Events& events, camera_ext::CameraExtState& state,
                         camera_ext::Activation& activation);

}  // namespace velnor::commands
