#pragma once

#include "base/async/runtime.hpp"
#include "commands/table.hpp"

namespace velnor::cursor {
class Registry;
}

namespace velnor::platform {
class Cursor;
}

namespace velnor::commands {

/// The pointer's textures and sprites, for the settings page. They are drawn on the blocking pool.
void add_cursor_commands(Table& table, Runtime& runtime, const cursor::Registry& registry, platform::Cursor& system);

}  // namespace velnor::commands
