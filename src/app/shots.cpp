#include "app/shots.hpp"

#include "base/async/task.hpp"
#include "base/logging.hpp"
#include "commands/arming.hpp"
#include "commands/code_capture.hpp"
#include "commands/shots.hpp"
#include "drawing/overlays.hpp"
#include "platform/linux/screen_services.hpp"
#include "server/features/capture.hpp"
#include "shell/hud_layout.hpp"

namespace velnor::app {
namespace {

constexpr logging::Logger kLog{"velnor::shots"};

/// Where crop pages load their frozen backdrops and ink from.
constexpr std::string_view kPendingRoute = "pending";

/// A scrolling capture's outline and its place in the controls panel.
class ScrollUiOfHost final : public shots::scroll_shot::ScrollUi {
 public:
  ScrollUiOfHost(drawing::Overlays& overlays, Huds& huds) : overlays_(overlays), huds_(huds) {}

  void show_outline(const std::string& display, const shots::scroll_shot::Guide& guide) override {
    overlays_.show_scroll_outline(display, guide);
  }
  void update_guide(const shots::scroll_shot::Guide& guide) override { overlays_.update_scroll_guide(guide); }
  void hide_outline() override { overlays_.hide_scroll_outline(); }
  void pin_controls(const std::string& display) override {
    huds_.panels().pin_to_display(shell::hud::kControlsPanel, display);
  }
  void unpin_controls() override { huds_.panels().unpin_display(shell::hud::kControlsPanel); }
  void push_controls() override { huds_.controls().push_state(); }

 private:
  drawing::Overlays& overlays_;
  Huds& huds_;
};

}  // namespace

Shots::Shots(Core& core, Clock& clock, platform::Shell& shell, capture::ScreenServices& screen,
             Accessibility& accessibility, Input& input, const Captures& captures, Drawing& drawing,
             OperatorInterface& interface, Recording& recording, Huds& huds)
    : scenes_([&drawing](const std::string& source, const json::Raw& payload) {
        // An overlay off screen shows nothing that a picture of the screen could hold.
        if (!drawing.overlays().overlay_shown(source)) return false;
        drawing.overlays().send_to_overlay(source, "overlay:scene-request", payload);
        return true;
      }),
      windows_(&shell, core.runtime, clock, core.hub, screen.geometry(), platform::open_pointer_probe(), pending_),
      flow_(core.runtime,
            {.backend = screen.backend(),
             .sources = screen.sources(),
             .geometry = screen.geometry(),
             .cursor = input.cursor(),
             .cursors = input.cursor_registry(),
             .hub = core.hub,
             .scenes = &scenes_,
             .desktop = &accessibility.desktop(),
             .passes = &accessibility.ui_passes(),
             .drawing = &drawing.state()},
            captures.store(), pending_, windows_, &shell, captures.clipboard()),
      arming_(core.runtime, clock, core.hub, recording.recordings(), pending_, windows_, drawing.overlays(),
              [&shell, &huds](const std::string& display) {
                // Behind the showing of the panel, which the push of the countdown has just posted.
                shell.post([&huds, display] { huds.panels().follow_to_display("controls-hud", display); });
              }),
      code_(core.runtime, flow_, captures.store(), pending_, windows_, captures.recognizer(), &accessibility.desktop(),
            core.hub) {
  scroll_ui_ = std::make_unique<ScrollUiOfHost>(drawing.overlays(), huds);
  scroll_host_.emplace(shots::scroll_shot::Host{
      .geometry = screen.geometry(),
      .sources = screen.sources(),
      .desktop = &accessibility.desktop(),
      .input = &input.devices(),
      // A connection of its own for each run, rather than one kept open for a capture that may never come.
      .read_pointer = []() -> std::optional<platform::PointerSample> {
        auto probe = platform::open_pointer_probe();
        if (!probe) {
          kLog.warn("scroll shot: the pointer can't be read, so it won't be put back: {}", probe.error());
          return std::nullopt;
        }
        return (*probe)->sample();
      },
      .ui = *scroll_ui_,
      .running = scrolling_,
      .pace = {clock, [](Duration pause) { std::this_thread::sleep_for(pause); }},
  });
  flow_.set_scrolling(&*scroll_host_);
  huds.controls().set_scrolling(&scrolling_);
  commands::add_scroll_commands(core.commands, scrolling_, *scroll_ui_);
  windows_.set_sync_shortcuts([&interface] { interface.shortcuts().sync_global(); });
  flow_.set_stop_recording([this, &recording]() -> std::optional<Result<>> {
    // An armed countdown is cancelled first, and its outline goes with it.
    if (arming_.cancel_countdown()) return Result<>{};
    if (!recording.recordings().is_recording()) return std::nullopt;
    auto stopped = recording.recordings().stop_recording();
    if (!stopped) return std::unexpected(std::move(stopped).error());
    return Result<>{};
  });
  interface.shortcuts().set_crop_open([this] { return pending_.is_active(); });
  core.features.push_back(server::feature<server::CaptureFeature>(flow_));
  commands::add_shot_commands(core.commands, core.runtime, flow_, pending_, windows_, scenes_);
  commands::add_arming_commands(core.commands, arming_);
  commands::add_code_capture_commands(core.commands, core.runtime, code_);
  shell.serve_files(std::string(kPendingRoute), [this](std::string_view name) { return pending_.pending_file(name); });
  interface.tray().set_capture([this] { flow_.begin_capture(shots::crop::CaptureIntent::screenshot); });
  interface.shortcuts().set_on_press([this, &core](std::string_view action) {
    if (action == "mode.screenshot") {
      flow_.begin_capture(shots::crop::CaptureIntent::screenshot);
    } else if (action == "mode.record") {
      flow_.begin_capture(shots::crop::CaptureIntent::record);
    } else if (action == "capture.screenshot") {
      spawn(make_strand(core.runtime), [](shots::Shots& flow) -> Task<> {
        if (auto chord = co_await flow.capture_chord(); !chord) kLog.warn("capture: {}", chord.error());
      }(flow_));
    }
  });
}

Shots::~Shots() {
  // A capture left open at exit leaves no files behind.
  if (auto left = pending_.end()) shots::cleanup_pending(std::move(*left));
}

}  // namespace velnor::app
