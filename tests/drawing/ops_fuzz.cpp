// What a client can send about drawing: draw-ops batches and sync requests, committed to the logs that the overlays
// and every viewer follow; and a drawing document as it comes back from disk, with its images put back inline.
#include <cstdlib>

#include "base/fsutil.hpp"
#include "drawing/draw_log.hpp"
#include "drawing/drawings.hpp"
#include "drawing/state.hpp"
#include "protocol/client_messages.hpp"
#include "support/manual_clock.hpp"

namespace velnor::drawing {
namespace {

struct Logs {
  testing::ManualClock clock;
  DrawingState state;
  DrawLogs logs{clock, state};
  fsutil::TempDir assets = fsutil::TempDir::create("velnor-ops-fuzz").value();

  Logs() {
    // One real asset, so that references to it (and to names that climb out) are tried.
    if (!fsutil::write_atomic(assets.path() / (std::string(64, '0') + ".png"), "\x89PNG")) std::abort();
  }
};

Logs& logs() {
  static Logs shared;
  return shared;
}

}  // namespace
}  // namespace velnor::drawing

extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size) {
  using namespace velnor;
  using namespace velnor::drawing;
  using namespace velnor::drawings;
  if (size == 0) return 0;
  Logs& at = logs();
  const std::string_view rest(data + 1, size - 1);
  if (data[0] == 'O') {
    const auto message = protocol::read_client_message(rest);
    if (!message) return 0;
    if (const auto* ops = std::get_if<protocol::client::DrawOps>(&*message)) {
      (void)at.logs.commit_draw_ops("display:1", ops->ops);
      (void)at.logs.commit_draw_ops("display:1", ops->ops);
      (void)at.logs.draw_sync_for("display:1", std::nullopt, 1);
      (void)at.logs.draw_log_snapshot("display:1");
      (void)at.logs.forget_all_ink();
    } else if (const auto* sync = std::get_if<protocol::client::DrawSync>(&*message)) {
      (void)at.logs.draw_sync_for(sync->source, sync->epoch, sync->have);
    }
  } else if (data[0] == 'D') {
    auto doc = json::read<json::Value>(rest);
    if (!doc) return 0;
    (void)shape_count(*doc);
    (void)shape_ids(*doc);
    (void)entry_for("id", *doc, EntryKind::saved);
    inline_assets(*doc, at.assets.path());
    (void)json::write(*doc);
  }
  return 0;
}
