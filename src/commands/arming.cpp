#include "commands/arming.hpp"

namespace velnor::commands {

void add_arming_commands(Table& table, recording::Arming& arming) {
  table.add("recording_arm", {"source", "region", "openPlayer"},
            [&arming](std::string source, std::optional<Rect> region, std::optional<bool> open_player) {
              return arming.arm(std::move(source), region, open_player.value_or(false));
            });
  table.add("recording_cancel_countdown", [&arming] { static_cast<void>(arming.cancel_countdown()); });
}

}  // namespace velnor::commands
