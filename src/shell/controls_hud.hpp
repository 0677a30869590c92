#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/rect.hpp"
#include "platform/shell.hpp"
#include "recording/settings.hpp"
#include "shell/changed_only.hpp"
#include "shell/hud_panels.hpp"
#include "shots/scroll/running.hpp"

namespace velnor::shell::controls_hud {

using WebcamCorner = recording::WebcamOverlayConfig;
using RecordingAudio = recording::RecordingAudioConfig;
using RecordingKeys = recording::RecordingKeysConfig;

/// Everything that the controls panel shows, sent whole: the page never gets part of it.
struct ControlsHudState {
  std::optional<std::string> viewed_source;
  std::string fallback_source;
  bool drawing_enabled = false;
  bool recording = false;
  std::optional<std::uint32_t> countdown;
  std::optional<double> timelapse;
  bool host_drawing = false;
  std::string tool;
  std::string pointer;
  bool drawing_panel = false;
  std::uint32_t next_counter = 1;
  std::optional<json::Value> selection_style;
  bool can_undo = false;
  bool can_redo = false;
  bool is_empty = true;
  bool has_ink = false;
  std::uint32_t orphans = 0;
  bool orphans_shown = false;
  std::uint32_t covered_marks = 0;
  bool capture_editor_open = false;
  WebcamCorner webcam;
  RecordingAudio recording_audio;
  RecordingKeys recording_keys;
  std::optional<Rect> recording_area;
  bool recording_cropped = false;
  /// The running scrolling capture.
  std::optional<shots::scroll_shot::Progress> scrolling;
  JSON_FIELDS((viewed_source, or_null), fallback_source, drawing_enabled, recording, (countdown, or_null),
              (timelapse, or_null), host_drawing, tool, pointer, drawing_panel, next_counter,
              (selection_style, or_null), can_undo, can_redo, is_empty, has_ink, orphans, orphans_shown, covered_marks,
              capture_editor_open, webcam, recording_audio, recording_keys, (recording_area, or_null),
              recording_cropped, (scrolling, or_null))
};

/// The source and optional crop of the armed or running recording.
struct RecordingTarget {
  std::string source;
  std::optional<Rect> crop;
};

/// What the controls show of recordings and the webcam corner. Its own answers are those of a
/// host where none of them is registered; the app gives the panel one that knows better once they are. Any thread.
class ControlSources {
 public:
  virtual ~ControlSources() = default;
  /// A recording exists, running or paused.
  virtual bool is_recording() const { return false; }
  /// Countdown ticks left of an armed recording.
  virtual std::optional<std::uint32_t> countdown() const { return std::nullopt; }
  virtual std::optional<double> timelapse() const { return std::nullopt; }
  virtual std::optional<RecordingTarget> recording_target() const { return std::nullopt; }
  /// The corner overlay of the camera, off.
  virtual WebcamCorner webcam() const { return {}; }
  /// Neither the microphone nor the system's sound.
  virtual RecordingAudio recording_audio() const { return {}; }
  virtual bool recording_keys() const { return false; }
  /// Runs the webcam worker only while the corner needs it. Called on every push.
  virtual void reconcile_webcam() {}
};

/// The drawing controls are wanted while a drawn pointer is chosen, host drawing is armed, or it is off with ink left.
bool drawing_panel_wanted(std::string_view pointer, int posture, bool any_ink);
/// The panel shows while there is something to control; its layout's "hidden" plays no part.
bool panel_wanted(const ControlsHudState& state);

/// A crop shows only on the display that the panel sits on (`panel_display`, none when it was never fitted).
void set_recording_area(ControlsHudState& state, const std::optional<RecordingTarget>& target,
                        const std::optional<std::string>& panel_display);

/// The controls panel "controls-hud": its state, pushed when it changes, and shown while wanted.
class ControlsHud {
 public:
  using StateReader = std::function<ControlsHudState()>;
  /// Hands a changed state to the panel, and whether the panel is wanted. Called on the pusher's thread.
  using Deliver = std::function<void(bool wanted, json::Raw state)>;

  /// `read` builds the state from the hub and the drawing state, on the caller's thread.
  ControlsHud(StateReader read, Deliver deliver) : read_(std::move(read)), deliver_(std::move(deliver)) {}

  void set_sources(ControlSources* sources) { sources_ = sources ? sources : &none_; }
  const ControlSources& sources() const { return *sources_; }
  /// Set once at start-up: the one scrolling capture, whose progress the panel shows while it runs.
  void set_scrolling(const shots::scroll_shot::Running* running) { scrolling_ = running; }
  std::optional<shots::scroll_shot::Progress> scrolling() const {
    return scrolling_ ? scrolling_->progress() : std::nullopt;
  }

  ControlsHudState state() const { return read_(); }
  /// Any thread. Sends nothing when the state is what was last sent.
  void push_state();

 private:
  StateReader read_;
  Deliver deliver_;
  ControlSources none_;
  ControlSources* sources_ = &none_;
  const shots::scroll_shot::Running* scrolling_ = nullptr;
  ChangedOnly sent_;
};

}  // namespace velnor::shell::controls_hud
