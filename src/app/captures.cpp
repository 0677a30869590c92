#include "app/captures.hpp"

#include "base/version.hpp"
#include "captures/capture_edit.hpp"
#include "captures/settings.hpp"
#include "commands/capture_edit.hpp"
#include "commands/captures.hpp"
#include "commands/library.hpp"
#include "platform/linux/text_recognition.hpp"

namespace velnor::app {

Result<std::unique_ptr<Captures>> Captures::start(Core& core, platform::Shell& shell, const cursor::Registry& cursors) {
  auto store = TRY(captures::CaptureStore::open(core.folders.data, std::string(version()), &cursors),
                   "opening the captures library");
  return std::unique_ptr<Captures>(new Captures(core, shell, std::move(store)));
}

Captures::Captures(Core& core, platform::Shell& shell, captures::CaptureStore store)
    : store_(std::move(store)),
      clipboard_(shell, platform::open_clipboard()),
      following_settings_(captures::follow_naming_settings(store_, core.hub)),
      recognizer_(platform::open_text_recognizer()),
      cleanup_(store_) {
  commands::add_capture_naming_commands(core.commands, core.hub);
  store_.set_retention(captures::capture_edit::retention(reading_, ax_join_));
  commands::add_capture_edit_commands(core.commands, core.runtime, core.hub, store_, pending_canvas_);
}

void Captures::add_library_commands(Core& core, shell::hud::CapturesHud& hud, Agents& agents) {
  commands::add_library_commands(core.commands, core.runtime,
                                 {.store = store_,
                                  .clipboard = clipboard_,
                                  .pending_canvas = pending_canvas_,
                                  .reading = reading_,
                                  .watchers = agents.watchers(),
                                  .polls = agents.polls(),
                                  .hud = hud,
                                  .hub = core.hub});
}

}  // namespace velnor::app
