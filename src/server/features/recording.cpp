#include "server/features/recording.hpp"

#include "hub/channels.hpp"
#include "recording/recordings.hpp"
#include "server/log.hpp"
#include "server/state_messages.hpp"

namespace velnor::server {

using namespace protocol::client;

RecordingFeature::RecordingFeature(Session& session, recording::Recordings& recordings)
    : session_(session), recordings_(recordings), ticker_(session.every(std::chrono::seconds(1), [this] {
        if (recordings_.is_recording()) session_.send(recording_state_message(session_.hub()));
      })) {
  session.on<RecordingStart>([this](RecordingStart request) {
    const auto& viewed = session_.viewed();
    if (!viewed) return;
    if (request.source_id != *viewed) {
      kServerLog.debug("recording-start for {} but viewing {}; recording the viewed source", request.source_id,
                       *viewed);
    }
    in_background([&recordings = recordings_, source = *viewed, region = request.region] {
      if (auto started = recordings.start_recording_with_channels(source, region); !started) {
        kServerLog.warn("client recording-start failed: {}", started.error());
      }
    });
  });
  session.on<RecordingPause>([this](RecordingPause) {
    if (auto paused = recordings_.pause_recording(); !paused) {
      kServerLog.debug("client recording-pause: {}", paused.error());
    }
  });
  session.on<RecordingResume>([this](RecordingResume) {
    if (auto resumed = recordings_.resume_recording(); !resumed) {
      kServerLog.debug("client recording-resume: {}", resumed.error());
    }
  });
  session.on<RecordingStop>([this](RecordingStop) {
    in_background([&recordings = recordings_] {
      if (auto stopped = recordings.stop_recording(); !stopped) {
        kServerLog.debug("client recording-stop: {}", stopped.error());
      }
    });
  });
  session.on<RecordingTimelapse>(
      [this](RecordingTimelapse request) { recordings_.set_recording_timelapse(request.speed); });
  session.on<RecordingZoom>([this](RecordingZoom request) {
    if (!session_.viewed()) return;
    recordings_.record_zoom({std::move(request.area_id), request.region}, request.at_secs);
  });

  session.watch(session.hub().channels().recording_changed, [this] {
    session_.send(recording_state_message(session_.hub()));
    ticker_.set_running(recordings_.is_recording());
  });
}

Task<> RecordingFeature::admitted() {
  ticker_.set_running(recordings_.is_recording());
  co_return;
}

void RecordingFeature::in_background(std::move_only_function<void()> job) const {
  session_.host().runtime.post_blocking(std::move(job));
}

}  // namespace velnor::server
