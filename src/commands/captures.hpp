#pragma once

#include "commands/table.hpp"
#include "hub/hub.hpp"

namespace velnor::commands {

/// How new captures are named, and whether they are read on the device.
void add_capture_naming_commands(Table& table, const hub::Hub& hub);

}  // namespace velnor::commands
