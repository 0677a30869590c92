#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/rect.hpp"

/// The events that the host sends to the overlay pages, and the labels of their windows. A window's label is a kind
/// prefix and then the source id it covers, byte for byte.
namespace velnor::drawing {

inline constexpr std::string_view kOverlayPrefix = "overlay:";
inline constexpr std::string_view kGridPrefix = "overlay-grid:";
inline constexpr std::string_view kPointerPrefix = "overlay-pointer:";
inline constexpr std::string_view kRecordOutlinePrefix = "record-outline:";
inline constexpr std::string_view kScrollOutlinePrefix = "scroll-outline:";

inline std::string overlay_label(std::string_view source) { return std::string(kOverlayPrefix).append(source); }
inline std::string grid_label(std::string_view source) { return std::string(kGridPrefix).append(source); }
inline std::string pointer_label(std::string_view source) { return std::string(kPointerPrefix).append(source); }

/// In points within the overlay window; for a clip, from the top-left corner of the window source.
struct RectPayload {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  JSON_FIELDS(x, y, w, h)
  static constexpr json::RecordReading json_reading{"struct RectPayload", true};

  static RectPayload of(const Rect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }
  bool operator==(const RectPayload&) const = default;
};

/// `rects` is null when the window is not clipped.
struct ClipPayload {
  std::optional<std::vector<RectPayload>> rects;
  JSON_FIELDS((rects, or_null))
  bool operator==(const ClipPayload&) const = default;
};

/// One step of an attach ladder: the screen, a window or an element in it.
struct AttachRungPayload {
  std::string name;
  std::string kind;
  std::optional<std::string> role;
  JSON_FIELDS(name, kind, role)
  static constexpr json::RecordReading json_reading{"struct AttachRungPayload", true};
  bool operator==(const AttachRungPayload&) const = default;
};

/// What an attach gesture aims at, which the grid page shows: the rectangle under the pen, where the gesture started,
/// and the ladder of targets with the chosen one at `index`.
struct AttachHintPayload {
  RectPayload rect;
  std::optional<RectPayload> start_rect;
  std::vector<AttachRungPayload> rungs;
  std::uint64_t index = 0;
  std::string phase;
  std::optional<std::string> start;
  JSON_FIELDS(rect, start_rect, rungs, index, phase, start)
  static constexpr json::RecordReading json_reading{"struct AttachHintPayload", true};
  bool operator==(const AttachHintPayload&) const = default;
};

/// A remote client's pen, where it is.
struct CursorPayload {
  double x = 0;
  double y = 0;
  std::optional<std::string> kind;
  bool down = false;
  std::optional<std::string> color;
  std::optional<double> pressure;
  JSON_FIELDS(x, y, (kind, or_null), down, (color, or_null), (pressure, or_null))
};

struct DrawOpsEnvelope {
  std::uint64_t epoch = 0;
  std::uint64_t base = 0;
  json::Value ops;
  JSON_FIELDS(epoch, base, ops)
};

struct EditablePayload {
  bool on = false;
  JSON_FIELDS(on)
};

struct PointPayload {
  double x = 0;
  double y = 0;
  JSON_FIELDS(x, y)
};

/// The guide of a running scrolling capture, which its outline shows as it stands. Percentages are of the area's
/// height; `covered` and `go` are for an operator who scrolls, and null while the host scrolls itself.
struct ScrollGuide {
  /// Fractions of the display.
  Rect region;
  std::optional<std::uint32_t> covered;
  /// "top" or "bottom": the edge that the covered part extends from.
  std::string covered_from = "top";
  std::uint32_t sticky_top = 0;
  std::uint32_t sticky_bottom = 0;
  /// "down", "hold" or "up".
  std::optional<std::string> go;
  JSON_FIELDS(region, (covered, or_null), covered_from, sticky_top, sticky_bottom, (go, or_null))
  bool operator==(const ScrollGuide&) const = default;
};

/// What a freshly loaded pointer page asks for.
struct PointerState {
  std::string pointer;
  std::optional<json::Value> style;
  JSON_FIELDS(pointer, (style, or_null))
};

/// "controls-hud:sampled-color": "#" and two lower-case hexadecimal digits for each of red, green and blue.
struct SampledColor {
  std::string color;
  JSON_FIELDS(color)
};

/// The operator is moving or resizing a selection in an overlay.
struct TransformingReport {
  bool on = false;
  JSON_FIELDS(on)
};

}  // namespace velnor::drawing
