#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/guarded.hpp"
#include "base/json.hpp"
#include "base/rect.hpp"
#include "capture/backend.hpp"
#include "capture/geometry.hpp"
#include "hub/hub.hpp"
#include "platform/pointer_probe.hpp"
#include "platform/shell.hpp"

namespace velnor::drawing {

/// "#rrggbb" of an sRGB colour whose components run from 0 to 1: each is clamped to that, times 255, rounded half
/// away from zero.
std::string sampled_color(double red, double green, double blue);

/// The colour of a picture of a display `display` points large, under `at`, in points from the display's top-left
/// corner; nothing outside it, or for a picture that isn't BGRA.
std::optional<std::string> color_at(const capture::RawFrame& picture, const Rect& display, Point at);

/// "color-sampler:loupe": what the loupe shows beside the crosshair. `color` is null until the display has been read.
struct LoupeView {
  std::optional<std::string> color;
  /// The label is left of the crosshair, or above it, where the display's edge leaves no room on the other side.
  bool left = false;
  bool up = false;
  JSON_FIELDS(color, left, up)
  bool operator==(const LoupeView&) const = default;
};

/// The loupe's window, centred on the crosshair: its page draws the crosshair in the middle and the label in one of
/// the four quarters around it.
inline constexpr double kLoupeWidth = 700;
inline constexpr double kLoupeHeight = 160;

/// Where the loupe goes for a pointer at `at` on `display`, both in global points, and on which sides its label is.
std::pair<Rect, LoupeView> place_loupe(Point at, const Rect& display);

/// Picks a colour from anywhere on the screen for the drawing palette. A window over each display takes the mouse;
/// a click reads the pixel below it as the screen shows it, the desktop's ground and the host's own windows (ink on
/// the drawing overlays) included, and tells every page with "controls-hud:sampled-color"; Escape gives nothing. While
/// it is open, a small window that ignores the mouse follows the pointer with a crosshair, the colour that a click
/// would pick and how to pick or give up; the host moves it, so that no page is drawn again for a move. The sampler's
/// own windows are left out of what it reads, and of every display grab.
class ColorSampler {
 public:
  /// Main thread: the windows that go with the mouse (a drawn pointer, guides through it), which stand for the pointer
  /// rather than for what is below it, and are left out of what the sampler reads.
  using PointerWindows = std::function<std::vector<platform::WindowNumber>()>;

  ColorSampler(platform::Shell* shell, hub::Hub hub, capture::Geometry geometry, capture::CaptureBackend& backend,
               platform::PointerProbe* probe, PointerWindows pointer_windows = {})
      : shell_(shell),
        hub_(std::move(hub)),
        geometry_(geometry),
        backend_(backend),
        probe_(probe),
        pointer_windows_(std::move(pointer_windows)) {}
  ColorSampler(const ColorSampler&) = delete;
  ColorSampler& operator=(const ColorSampler&) = delete;

  /// Any thread: returns at once; the colour comes later, as an event.
  void open();
  /// Main thread: a click at `at`, in the points of the window labelled `window`.
  void pick(std::string_view window, Point at);
  /// Main thread.
  void cancel();

 private:
  void show();
  void hide();
  using LatestFrames = Guarded<std::map<std::string, capture::FramePtr, std::less<>>>;

  /// Main thread: the sampler's own windows and the pointer's.
  std::vector<std::uint32_t> left_out() const;
  /// Main thread. How the displays are read: without the sampler's own windows and the pointer's, with all else that
  /// shows.
  capture::StreamOptions reading(std::uint32_t fps) const;
  /// The colour at `at` in `shown`, or, without it, in a picture of the display taken now.
  void read(const std::string& display, Point at, capture::FramePtr shown, const capture::StreamOptions& options);
  /// The "color-sampler-follow" thread: while the sampler is open, watches the displays and the pointer.
  void follow(std::stop_token stop, const capture::StreamOptions& options);
  /// Main thread.
  void show_loupe(Rect frame, const LoupeView& view);

  platform::Shell* shell_;
  hub::Hub hub_;
  capture::Geometry geometry_;
  capture::CaptureBackend& backend_;
  platform::PointerProbe* probe_;
  PointerWindows pointer_windows_;
  /// Main thread.
  std::map<std::string, std::unique_ptr<platform::PageWindow>, std::less<>> windows_;
  /// Main thread.
  std::unique_ptr<platform::PageWindow> loupe_;
  std::optional<LoupeView> loupe_view_;
  bool open_ = false;
  /// Each display's latest picture while the sampler is open, by source: what the loupe shows.
  std::shared_ptr<LatestFrames> latest_ = std::make_shared<LatestFrames>();
  /// Main thread. Reads the picked pixel, away from the main thread.
  std::jthread reading_;
  /// Main thread. Runs `follow` while the sampler is open.
  std::jthread following_;
};

}  // namespace velnor::drawing
