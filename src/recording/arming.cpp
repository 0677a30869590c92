#include "recording/arming.hpp"

#include "capture/source_id.hpp"
#include "hub/ports.hpp"
#include "hub/settings/settings.hpp"
#include "recording/log.hpp"
#include "shots/flow.hpp"

namespace velnor::recording {
namespace {

constexpr auto kTickPeriod = 1s;

}  // namespace

Arming::Arming(Runtime& runtime, Clock& clock, hub::Hub hub, Recordings& recordings,
               shots::crop::PendingCapture& pending, shots::crop::CropWindows& windows, drawing::Overlays& overlays,
               FollowDisplay follow)
    : runtime_(runtime),
      clock_(clock),
      hub_(std::move(hub)),
      recordings_(recordings),
      pending_(pending),
      windows_(windows),
      overlays_(overlays),
      follow_(std::move(follow)) {}

Result<> Arming::arm(std::string source, std::optional<Rect> region, bool open_player) {
  if (recordings_.is_recording()) return fail("a recording is already in progress");
  if (auto frozen = pending_.end()) shots::cleanup_pending(std::move(*frozen));
  windows_.close();
  windows_.restore_focus();
  if (region) hub_.settings().remember_crop_region(source, *region);
  const std::uint64_t generation = recordings_.armed().arm(source, region, open_player);
  if (region) {
    overlays_.show_record_outline(source, *region);
  } else {
    overlays_.hide_record_outline();
  }
  push_controls();
  // The panel that counts down goes where the recording will be.
  if (capture::is_display_source(source) && follow_) {
    follow_(source);
    push_controls();
  }
  spawn(make_strand(runtime_), count_down(generation));
  return {};
}

bool Arming::cancel_countdown() {
  if (!recordings_.armed().cancel()) return false;
  overlays_.hide_record_outline();
  push_controls();
  return true;
}

Task<> Arming::count_down(std::uint64_t generation) {
  for (;;) {
    co_await sleep_for(clock_, kTickPeriod);
    auto tick = recordings_.armed().tick(generation);
    if (std::holds_alternative<ArmedRecording::Stale>(tick)) co_return;
    if (std::holds_alternative<ArmedRecording::Counting>(tick)) {
      push_controls();
      continue;
    }
    auto due = std::get<ArmedRecording::Due>(std::move(tick));
    Recordings& recordings = recordings_;
    auto started = co_await run_blocking(runtime_, [&recordings, target = due.target] {
      return recordings.start_recording_with_channels(target.source_id, target.region);
    });
    if (!started) {
      kLog.warn("recording arm: start failed for {}: {}", due.target.source_id, started.error());
      overlays_.hide_record_outline();
    } else if (due.open_player && recordings_.is_recording()) {
      recordings_.set_open_player(true);
    }
    push_controls();
    co_return;
  }
}

void Arming::push_controls() const { hub_.ports().huds.call(&hub::Huds::push_controls); }

}  // namespace velnor::recording
