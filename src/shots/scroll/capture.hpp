#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ax/desktop.hpp"
#include "base/logging.hpp"
#include "capture/geometry.hpp"
#include "captures/sidecar.hpp"
#include "platform/input.hpp"
#include "platform/pointer_probe.hpp"
#include "shots/scroll/loops.hpp"

namespace velnor::capture {
class Sources;
}

namespace velnor::shots::scroll_shot {

/// What a run uses of the host. The references outlive every run.
struct Host {
  capture::Geometry geometry;
  capture::Sources& sources;
  /// Without it, nothing can be scrolled through the accessibility tree.
  const ax::Desktop* desktop = nullptr;
  /// Without it, there is no wheel.
  platform::InputDevices* input = nullptr;
  /// Where the pointer is, read once before an automatic run so that it can be put back; without it, it isn't.
  std::function<std::optional<platform::PointerSample>()> read_pointer;
  ScrollUi& ui;
  Running& running;
  Pace pace;
};

/// A finished run: the tall picture and how it came about.
struct Shot {
  /// The picture, its tiles, header and footer, and whether the stitcher lost the content or filled its budget.
  stitch::Finished stitched;
  /// Ax runs only.
  std::optional<std::string> app;
  std::optional<std::string> window_title;
  /// Taken before the first grab.
  WallTime captured_at;
  /// Pixels of the frame to a point of the display.
  double scale = 1;
  Stop stop = Stop::end;

  /// The PNG as the picture, its base and the frame that it is edited from.
  Result<captures::annot::CaptureFiles> into_files(std::string_view source) const;
};

/// One whole run over `area` (fractions of the display), on the calling thread, which may block for minutes. It fails
/// only before anything was scrolled or shown; after that whatever was stitched is the shot.
Result<Shot> capture(Host& host, std::string_view source, const Rect& area, const Request& request);

/// One tile: the display without the host's own windows, cut to the area's pixels.
Result<image::RgbaImage> grab(capture::Sources& sources, std::string_view source, const image::PixelRect& rect);

/// The area's whole pixels in a frame of `width` by `height`; none when it covers no column or no row.
std::optional<image::PixelRect> pixel_rect(const Rect& area, std::uint32_t width, std::uint32_t height);

/// The share of `picked` (global points) that lies inside `frame`, from 0 to 1.
double share_inside(const Rect& picked, const Rect& frame);

}  // namespace velnor::shots::scroll_shot
