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

namespace velnor::app {

/// The screen recording: its commands, its control from the tablets, and the videos that an earlier run left to make.
class Recording {
 public:
  Recording(Core& core, Clock& clock, capture::ScreenServices& screen, Streaming& streaming, Input& input,
            const Accessibility& accessibility, const Captures& captures, Drawing& drawing);

  recording::Recordings& recordings() { return recordings_; }

 private:
  recording::Recordings recordings_;
  /// Saves what a crash left and resumes unfinished exports, once, at start.
  std::jthread resume_;
};

}  // namespace velnor::app
