#pragma once

#include <optional>
#include <string>

#include "ax/shot.hpp"
#include "base/clock.hpp"
#include "base/rect.hpp"
#include "capture/backend.hpp"
#include "capture/frame.hpp"
#include "capture/geometry.hpp"
#include "captures/sidecar.hpp"
#include "cursor/mark.hpp"
#include "drawing/state.hpp"
#include "hub/hub.hpp"
#include "platform/cursor.hpp"
#include "shots/scene.hpp"

namespace velnor::capture {
class Sources;
}
namespace velnor::cursor {
class Registry;
}

namespace velnor::shots {

/// Everything a capture grabs at the shutter's moment, before the operator chooses what of it to keep.
struct CaptureDraft {
  /// Pixels a point; unknown when the source's rectangle is.
  std::optional<double> scale;
  /// Only when the pointer lay inside the frame.
  std::optional<cursor::CursorMark> pointer;
  std::string source;
  /// The overlay's ink, as PNG bytes.
  std::optional<std::string> ink;
  std::optional<SceneExport> scene;
  std::optional<std::string> app;
  std::optional<std::string> window_title;
  std::optional<std::string> url;
  WallTime captured_at;
  /// BGRA.
  capture::FramePtr frame;
  /// The interface elements on the picture, being read in the background.
  std::optional<ax::shot::Job> ax;
  bool is_window = false;
};

/// What a grab reads from. The references outlive every grab.
struct Shutter {
  capture::CaptureBackend& backend;
  capture::Sources& sources;
  capture::Geometry geometry;
  platform::Cursor& cursor;
  cursor::Registry& cursors;
  hub::Hub hub;
  /// Without it, a capture has no ink or drawn elements.
  SceneRequests* scenes = nullptr;
  /// Without it, a window's page address is not read.
  const ax::Desktop* desktop = nullptr;
  /// Without it, a capture records no interface elements.
  ax::shot::UiPasses* passes = nullptr;
  /// Where host drawing is, the first display to fall back on when none is listed.
  const drawing::DrawingState* drawing = nullptr;
};

/// Blocks for one frame and for the overlay's answer (a second at most). Fails only when no frame can be had.
Result<CaptureDraft> grab(const Shutter& shutter, std::string_view source);
/// The stored files of the draft, cropped to `crop` (fractions of the frame). Leaves the draft as it was.
Result<captures::annot::CaptureFiles> finish(const CaptureDraft& draft, std::optional<Rect> crop,
                                             const cursor::Registry& cursors);

/// The application and window in front of the source.
std::pair<std::optional<std::string>, std::optional<std::string>> source_context(const capture::Geometry& geometry,
                                                                                 std::string_view source);
/// "host/path" of an http or https address, without credentials, query, fragment or trailing slashes.
std::optional<std::string> tidy_url(std::string_view url);
/// RFC 3339 in UTC, cut to milliseconds.
std::string stamp(WallTime time);

/// Whole pixels of a crop, clamped to the frame; nothing when it covers no column or no row.
std::optional<image::PixelRect> crop_pixels(const Rect& crop, std::uint32_t width, std::uint32_t height);

}  // namespace velnor::shots
