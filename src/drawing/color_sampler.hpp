#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "base/rect.hpp"
#include "capture/backend.hpp"
#include "capture/geometry.hpp"
#include "hub/hub.hpp"
#include "platform/shell.hpp"

namespace velnor::drawing {

/// "#rrggbb" of an sRGB colour whose components run from 0 to 1: each is clamped to that, times 255, rounded half
/// away from zero.
std::string sampled_color(double red, double green, double blue);

/// Picks a colour from anywhere on the screen for the drawing palette. A window over each display shows a crosshair
/// and takes the mouse; a click reads the pixel below it, as every display grab sees it, and tells every page with
/// "controls-hud:sampled-color"; Escape gives nothing. The windows are the host's own, so no grab shows them.
class ColorSampler {
 public:
  ColorSampler(platform::Shell* shell, hub::Hub hub, capture::Geometry geometry, capture::CaptureBackend& backend)
      : shell_(shell), hub_(std::move(hub)), geometry_(geometry), backend_(backend) {}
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
  void read(std::string display, Point at);

  platform::Shell* shell_;
  hub::Hub hub_;
  capture::Geometry geometry_;
  capture::CaptureBackend& backend_;
  /// Main thread.
  std::map<std::string, std::unique_ptr<platform::PageWindow>, std::less<>> windows_;
  /// Main thread. Reads the picked pixel, away from the main thread.
  std::jthread reading_;
};

}  // namespace velnor::drawing
