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
  commands::add_clipboard_commands(core.commands, core.runtime, clipboard_);
  // Once its edit record is written, a new capture is read and described, and given the windows behind it.
  store_.set_retention([this](const captures::CaptureStore& store, std::string_view id,
                              const captures::annot::CaptureFiles& files) -> Result<> {
    if (!files.edit_source) return {};
    TRY(captures::capture_edit::retain(store, id, *files.edit_source));
    ax_join_.queue(store, id, files.ax);
    if (!files.edit_source->code) reading_.recognize_later(store, id);
    return {};
  });
  commands::add_capture_edit_commands(core.commands, core.runtime, core.hub, store_, pending_canvas_);
}

}  // namespace velnor::app
