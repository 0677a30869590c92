#include "captures/ax_join.hpp"

#include "captures/capture_edit.hpp"
#include "captures/log.hpp"

namespace velnor::captures::capture_edit {
namespace {

/// Under the record lock, and only while the capture is there: a capture deleted while its pass was taken stays gone.
Result<> add_windows(const CaptureStore& store, std::string_view id, ax::UiPass pass) {
  const auto lock = store.lock_records();
  TRY(store.require_capture(id));
  auto record = read_record(store, id);
  if (!record) return fail("capture {} is not editable", id);
  record->ax = std::move(pass);
  return write_record(store, id, *record);
}

}  // namespace

AxJoin::AxJoin()
    : queue_("capture-ax-join", [](Item& item, std::stop_token stop) {
        auto pass = item.job->wait(stop);
        if (!pass || stop.stop_requested()) return;
        const std::size_t windows = pass->windows.size();
        if (auto added = add_windows(item.store, item.id, std::move(*pass)); !added) {
          kEditLog.warn("capture {}: windows not recorded: {}", item.id, added.error());
        } else {
          kEditLog.info("capture {}: recorded {} window(s)", item.id, windows);
        }
      }) {}

void AxJoin::queue(const CaptureStore& store, std::string_view id, std::shared_ptr<annot::AxJob> job) {
  if (!job) return;
  if (auto queued = queue_.push({store, std::string(id), std::move(job)}); !queued) {
    kEditLog.warn("capture {}: windows not queued: spawning the capture window reader: {}", id, queued.error());
  }
}

CaptureStore::Retention retention(Reading& reading, AxJoin& join) {
  return
      [&reading, &join](const CaptureStore& store, std::string_view id, const annot::CaptureFiles& files) -> Result<> {
        if (!files.edit_source) return {};
        TRY(retain(store, id, *files.edit_source));
        // Reading comes first: the join may wait for the pass of the windows behind.
        if (!files.edit_source->code) reading.recognize_later(store, id);
        join.queue(store, id, files.ax);
        return {};
      };
}

}  // namespace velnor::captures::capture_edit
