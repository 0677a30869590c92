#include "commands/capture_edit.hpp"

#include "commands/async.hpp"
#include "hub/ports.hpp"
#include "hub/settings/settings.hpp"

namespace velnor::commands {
namespace {

namespace capture_edit = captures::capture_edit;

using OpenReply = std::optional<capture_edit::CaptureEdit>;

}  // namespace

void add_capture_edit_commands(Table& table, Runtime& runtime, const hub::Hub& hub, const captures::CaptureStore& store,
                               captures::canvas::PendingCanvas& pending) {
  add_async(table, runtime, "capture_edit_open", {"captureId"},
            [&runtime, hub, store, &pending](std::string id) -> Task<Result<OpenReply>> {
              auto canvas = pending.get(id);
              auto opened = co_await run_blocking(runtime, [hub, store, id, canvas]() -> Result<OpenReply> {
                if (canvas) return capture_edit::open_canvas(hub.settings(), store, *canvas);
                return capture_edit::open(hub.settings(), store, id);
              });
              // Only the outermost sentence reaches the page.
              if (!opened) co_return std::unexpected(Error(opened.error().message()));
              co_return opened;
            });
  add_async(
      table, runtime, "capture_edit_save", {"captureId", "submission"},
      [&runtime, hub, store, &pending](std::string id, capture_edit::EditSubmission submission) -> Task<Result<>> {
        auto canvas = pending.get(id);
        auto saved = co_await run_blocking(runtime, [store, id, canvas, submission = std::move(submission)] {
          if (!canvas) return capture_edit::save(store, id, submission);
          return capture_edit::commit(store, id, canvas->record(), submission,
                                      capture_edit::FirstSave{canvas->created, canvas->title});
        });
        if (saved && canvas && pending.get(id)) pending.clear();
        hub.ports().huds.call(&hub::Huds::push_state);
        if (!saved) co_return std::unexpected(Error(saved.error().text()));
        co_return saved;
      });
}

}  // namespace velnor::commands
