#include "app/captures.hpp"

#include "base/version.hpp"
#include "captures/capture_edit.hpp"
#include "captures/settings.hpp"
#include "commands/captures.hpp"
#include "commands/library.hpp"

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
      cleanup_(store_) {
  commands::add_capture_naming_commands(core.commands, core.hub);
  commands::add_clipboard_commands(core.commands, core.runtime, clipboard_);
  store_.set_retention([](const captures::CaptureStore& store, std::string_view id,
                          const captures::annot::CaptureFiles& files) -> Result<> {
    if (!files.edit_source) return {};
    return captures::capture_edit::retain(store, id, *files.edit_source);
  });
}

}  // namespace velnor::app
