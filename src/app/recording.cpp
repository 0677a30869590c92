#include "app/recording.hpp"

#include "ax/focus.hpp"
#include "base/thread.hpp"
#include "capture/source_id.hpp"
#include "commands/recording.hpp"
#include "server/features/recording.hpp"

namespace velnor::app {
namespace {

recording::RecordingHooks hooks_for(drawing::Overlays& overlays) {
  return {
      .started =
          [&overlays](const recording::Target& target) {
            if (target.region && capture::is_display_source(target.source_id)) {
              overlays.show_record_outline(target.source_id, *target.region);
            }
          },
      .stopped = [&overlays] { overlays.hide_record_outline(); },
  };
}

}  // namespace

Recording::Recording(Core& core, Clock& clock, capture::ScreenServices& screen, Streaming& streaming, Input& input,
                     const Accessibility& accessibility, const Captures& captures, Drawing& drawing)
    : recordings_(
          core.hub,
          {.sources = screen.sources(),
           .geometry = screen.geometry(),
           .mouse = input.mouse_watch(),
           .keyboard = input.devices(),
           .clock = clock,
           .focus_takes_text = [&desktop = accessibility.desktop()] { return ax::focused_takes_text(desktop); },
           .system_audio = &streaming.system_audio(),
           .draw_log_for = [&logs = drawing.logs()](std::string_view source) { return logs.draw_log_for(source); },
           .cursor = &input.cursor(),
           .cursors = &input.cursor_registry()},
          hooks_for(drawing.overlays())) {
  recordings_.set_capture_store(captures.store());
  resume_ = start_thread("export-resume", [this](std::stop_token) { recordings_.resume_pending_exports(); });
  commands::add_recording_commands(core.commands, core.runtime, core.hub, recordings_);
  core.features.push_back(server::feature<server::RecordingFeature>(recordings_));
}

std::optional<shell::controls_hud::RecordingTarget> RecordingControls::recording_target() const {
  const auto target = recordings_.recording_target();
  if (!target) return std::nullopt;
  return shell::controls_hud::RecordingTarget{.source = target->source_id, .crop = target->region};
}

}  // namespace velnor::app
