#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/function_ref.hpp"
#include "base/rect.hpp"
#include "capture/geometry.hpp"
#include "captures/capture_edit.hpp"
#include "captures/store.hpp"
#include "platform/cursor.hpp"

/// A capture that starts as a blank sheet. Until its first save it lives only in memory, in the one slot that
/// `PendingCanvas` holds; the first save makes it a capture whose edit record names its colour.
namespace velnor::captures::canvas {

using Rgb = std::array<std::uint8_t, 3>;

/// "#rgb" or "#rrggbb", either case, white space around it allowed.
std::optional<Rgb> parse_hex(std::string_view text);

struct Canvas {
  std::string id;
  /// The display it was sized to, "display:<n>".
  std::string source;
  std::string background = "#ffffff";
  std::string title;
  WallTime created;
  double scale = 1;
  std::uint32_t width = 1;
  std::uint32_t height = 1;

  /// The record the editor works with before the first save.
  capture_edit::EditRecord record() const;
};

/// The display a new sheet takes its size from: its size in points and its pixels per point.
struct DisplaySheet {
  std::string source;
  double width_points = 0;
  double height_points = 0;
  double scale = 1;
};

/// Holds at most one unsaved canvas; any thread may use it.
class PendingCanvas {
 public:
  /// The held canvas when it has this id.
  std::optional<Canvas> get(std::string_view id) const;
  void clear();
  /// The held sheet again, or a new white one sized to the display that `find_display` names: it is asked only for a
  /// new sheet, while the slot is held.
  Result<Canvas> begin(const CaptureStore& store, FunctionRef<Result<DisplaySheet>()> find_display);
  Canvas begin(const CaptureStore& store, const DisplaySheet& display) {
    return *begin(store, [&]() -> Result<DisplaySheet> { return display; });
  }
  /// Forgets the held sheet when it has this id.
  void abandon(std::string_view id);
  /// Renames the held sheet when it has this id, and tells whether it did.
  bool set_title(std::string_view id, std::string_view title);

 private:
  mutable std::mutex lock_;
  std::optional<Canvas> held_;
};

/// The display under the pointer, or the main display when the pointer is nowhere: "no rect for <display>" when that
/// has no rectangle.
Result<DisplaySheet> display_sheet(const capture::Geometry& geometry, std::optional<Point> pointer);

/// The held sheet again, or a new one sized to the display under the pointer.
Result<Canvas> begin(PendingCanvas& slot, const CaptureStore& store, const capture::Geometry& geometry,
                     platform::Cursor& pointer);

}  // namespace velnor::captures::canvas
