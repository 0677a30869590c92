#include "app/captures.hpp"

#include "base/version.hpp"
#include "captures/capture_edit.hpp"
#include "captures/settings.hpp"
#include "commands/capture_edit.hpp"
#include "commands/captures.hpp"

namespace velnor::app {

Result<std::unique_ptr<Captures>> Captures::start(Core& core, const cursor::Registry& cursors) {
  auto store = TRY(captures::CaptureStore::open(core.folders.data, std::string(version()), &cursors),
                   "opening the captures library");
  return std::unique_ptr<Captures>(new Captures(core, std::move(store)));
}

Captures::Captures(Core& core, captures::CaptureStore store)
    : store_(std::move(store)),
      following_settings_(captures::follow_naming_settings(store_, core.hub)),
      cleanup_(store_) {
  commands::add_capture_naming_commands(core.commands, core.hub);
  store_.set_retention([](const captures::CaptureStore& store, std::string_view id,
                          const captures::annot::CaptureFiles& files) -> Result<> {
    if (!files.edit_source) return {};
    return captures::capture_edit::retain(store, id, *files.edit_source);
  });
}

void Captures::add_edit_commands(Core& core, std::function<void()> library_changed) {
  commands::add_capture_edit_commands(core.commands, core.runtime, core.hub, store_, pending_canvas_,
                                      std::move(library_changed));
}

}  // namespace velnor::app
