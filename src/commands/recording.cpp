#include "commands/recording.hpp"

#include "commands/async.hpp"
#include "commands/camera_inflow.hpp"
#include "hub/events.hpp"
#include "hub/ports.hpp"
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

/// The controls panel shows the recording and its settings.
void push_controls(const hub::Hub& hub) { hub.ports().huds.call(&hub::Huds::push_controls); }

void add_control_commands(Table& table, Runtime& runtime, const hub::Hub& hub, Recordings& recordings) {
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
  table.add("pause_recording", [&hub, &recordings]() -> Result<> {
    TRY(recordings.pause_recording());
    push_controls(hub);
    return {};
  });
  table.add("resume_recording", [&hub, &recordings]() -> Result<> {
    TRY(recordings.resume_recording());
    push_controls(hub);
    return {};
  });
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

void add_setting_commands(Table& table, const hub::Hub& hub, Recordings& recordings) {
  table.add("get_recording_audio", [&recordings] { return recordings.recording_audio(); });
  table.add("set_recording_audio", {"config"}, [&hub, &recordings](recording::RecordingAudioConfig config) -> Result<> {
    TRY(recordings.set_recording_audio(std::move(config)));
    push_controls(hub);
    return {};
  });
  table.add("get_audio_levels", [&recordings] {
    recordings.meter().ensure_worker();
    return recordings.meter().levels();
  });
  table.add("get_recording_keys", [&recordings] { return recordings.recording_keys(); });
  table.add("set_recording_keys", {"config"}, [&hub, &recordings](recording::RecordingKeysConfig config) {
    recordings.set_recording_keys(config);
    push_controls(hub);
  });
  table.add("get_webcam_overlay", [&recordings] { return recordings.webcam_overlay(); });
  table.add("set_webcam_overlay", {"config"}, [&hub, &recordings](recording::WebcamOverlayConfig config) -> Result<> {
    TRY(recordings.set_webcam_overlay(std::move(config)));
    push_controls(hub);
    return {};
  });
  table.add("get_webcam_overlay_preview", [&recordings]() -> std::optional<CameraPreviewPayload> {
    const auto preview = recordings.webcam_overlay_preview();
    if (!preview) return std::nullopt;
    return jpeg_preview(preview->jpeg, preview->width, preview->height);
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
  add_control_commands(table, runtime, hub, recordings);
  add_setting_commands(table, hub, recordings);
  add_device_commands(table, runtime, hub);
}

}  // namespace velnor::commands
