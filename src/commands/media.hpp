#pragma once

#include "commands/table.hpp"
#include "hub/hub.hpp"

namespace velnor::capture {
class VirtualMonitors;
}

namespace velnor::commands {

/// What clients may have besides the picture: system audio, and monitors of their own.
void add_media_commands(Table& table, const hub::Hub& hub, capture::VirtualMonitors& monitors);

}  // namespace velnor::commands
