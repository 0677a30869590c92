#include "commands/recording.hpp"

#include "commands/async.hpp"
#include "hub/events.hpp"
#include "hub/settings/switches.hpp"
#include "recording/devices.hpp"
#include "recording/log.hpp"
#include "recording/recordings.hpp"

namespace velnor::commands {
namespace {

using recording::Recordings;

struct RecordingState {
  bool recording = false;
  bool paused = false;
  double elapsed_secs = 0;
  JSON_FIELDS(recording, paused, elapsed_secs)
};

/// This system asks no consent of each program for its camera or microphone.
constexpr std::string_view kAuthorized = "authorized";

void add_control_commands(Table& table, Runtime& runtime, Recordings& recordings) {
  add_async(table, runtime, "start_recording", {"sourceId"}, [&runtime, &recordings](std::string source) {
    return run_blocking(runtime, [&recordings, source = std::move(source)]() -> Result<> {
      TRY(recordings.start_recording_with_channels(source, std::nullopt));
      return {};
    });
  });
  // Answers null whatever happens: the outcome reaches the pages as "recording:changed" and a new capture.
  add_async(table, runtime, "stop_recording", [&runtime, &recordings] {
    return run_blocking(runtime, [&recordings]() -> Result<> {
      if (auto stopped = recordings.stop_recording(); !stopped)
        recording::kLog.info("stop_recording: {}", stopped.error());
      return {};
    });
  });
  table.add("pause_recording", [&recordings] { return recordings.pause_recording(); });
  table.add("resume_recording", [&recordings] { return recordings.resume_recording(); });
  table.add("get_recording_status", [&recordings] {
    const auto status = recordings.recording_status();
    if (!status) return RecordingState{};
    return RecordingState{true, status->paused, status->duration_secs};
  });
  table.add("get_recording_timelapse", [&recordings] { return recordings.timelapse(); });
  table.add("set_recording_timelapse", {"speed"},
            [&recordings](std::optional<double> speed) { recordings.set_recording_timelapse(speed); });
  table.add("toggle_recording_timelapse", {"speed"},
            [&recordings](std::optional<double> speed) { return recordings.toggle_recording_timelapse(speed); });
}

void add_setting_commands(Table& table, Recordings& recordings) {
  table.add("get_recording_audio", [&recordings] { return recordings.recording_audio(); });
  table.add("set_recording_audio", {"config"}, [&recordings](recording::RecordingAudioConfig config) {
    return recordings.set_recording_audio(std::move(config));
  });
  table.add("get_audio_levels", [&recordings] {
    recordings.meter().ensure_worker();
    return recordings.meter().levels();
  });
  table.add("get_recording_keys", [&recordings] { return recordings.recording_keys(); });
  table.add("set_recording_keys", {"config"},
            [&recordings](recording::RecordingKeysConfig config) { recordings.set_recording_keys(config); });
  table.add("get_webcam_overlay", [&recordings] { return recordings.webcam_overlay(); });
  table.add("set_webcam_overlay", {"config"}, [&recordings](recording::WebcamOverlayConfig config) {
    return recordings.set_webcam_overlay(std::move(config));
  });
}

void add_device_commands(Table& table, Runtime& runtime, const hub::Hub& hub) {
  hub::HostSwitches& switches = hub.switches();
  table.add("get_camera_state", [&switches] { return hub::SwitchChanged{switches.is_camera_enabled()}; });
  table.add("set_camera_enabled", {"enabled"},
            [&switches](bool enabled) { return switches.set_camera_enabled(enabled); });
  table.add("get_microphone_permission", [] { return kAuthorized; });
  table.add("get_webcam_permission", [] { return kAuthorized; });
  // The device monitor asks the sound server and the video devices, which takes a moment.
  add_async(table, runtime, "list_microphones", [&runtime] {
    return run_blocking(runtime, [] { return recording::list_devices(recording::DeviceKind::microphone); });
  });
  add_async(table, runtime, "list_webcam_devices", [&runtime] {
    return run_blocking(runtime, [] { return recording::list_devices(recording::DeviceKind::camera); });
  });
}

}  // namespace

void add_recording_commands(Table& table, Runtime& runtime, const hub::Hub& hub, Recordings& recordings) {
  add_control_commands(table, runtime, recordings);
  add_setting_commands(table, recordings);
  add_device_commands(table, runtime, hub);
}

}  // namespace velnor::commands
