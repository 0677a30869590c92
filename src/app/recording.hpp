#pragma once

#include <memory>

#include "app/accessibility.hpp"
#include "app/captures.hpp"
#include "app/core.hpp"
#include "app/drawing.hpp"
#include "app/input.hpp"
#include "app/streaming.hpp"
#include "capture/screen_services.hpp"
#include "recording/recordings.hpp"
#include "shell/controls_hud.hpp"

namespace velnor::app {

/// What the controls panel shows of the recording and its settings.
class RecordingControls final : public shell::controls_hud::ControlSources {
 public:
  explicit RecordingControls(recording::Recordings& recordings) : recordings_(recordings) {}

  bool is_recording() const override { return recordings_.is_recording(); }
  std::optional<std::uint32_t> countdown() const override { return recordings_.armed().countdown(); }
  std::optional<double> timelapse() const override { return recordings_.timelapse(); }
  std::optional<shell::controls_hud::RecordingTarget> recording_target() const override;
  shell::controls_hud::WebcamCorner webcam() const override { return recordings_.webcam_overlay(); }
  shell::controls_hud::RecordingAudio recording_audio() const override { return recordings_.recording_audio(); }
  bool recording_keys() const override { return recordings_.recording_keys().enabled; }
  void reconcile_webcam() override { recordings_.reconcile_webcam_worker(recordings_.webcam_overlay()); }

 private:
  recording::Recordings& recordings_;
};

/// The screen recording: its commands, its control from the tablets, and the videos that an earlier run left to make.
class Recording {
 public:
  Recording(Core& core, Clock& clock, capture::ScreenServices& screen, Streaming& streaming, Input& input,
            const Accessibility& accessibility, const Captures& captures, Drawing& drawing);

  recording::Recordings& recordings() { return recordings_; }
  RecordingControls& controls() { return controls_; }

 private:
  recording::Recordings recordings_;
  RecordingControls controls_{recordings_};
  /// Saves what a crash left and resumes unfinished exports, once, at start.
  std::jthread resume_;
};

}  // namespace velnor::app
