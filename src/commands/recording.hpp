#pragma once

#include "base/async/runtime.hpp"
#include "commands/table.hpp"
#include "hub/hub.hpp"

namespace velnor::recording {
class Recordings;
}

namespace velnor::commands {

/// The screen recording, its sounds, keys and webcam corner, and the devices to choose from.
void add_recording_commands(Table& table, Runtime& runtime, const hub::Hub& hub, recording::Recordings& recordings);

}  // namespace velnor::commands
