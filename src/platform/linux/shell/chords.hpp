#pragma once

#include "platform/hot_keys.hpp"

namespace velnor::platform {

/// What "CmdOrCtrl" stands for.
enum class PrimaryModifier { control, super };

/// The result holds X modifier masks and a keysym, which GDK uses as they are.
Result<HotKey> parse_chord(std::string_view chord, PrimaryModifier primary);

}  // namespace velnor::platform
