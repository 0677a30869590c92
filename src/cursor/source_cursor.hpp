#pragma once

#include <optional>
#include <string>

#include "base/clock.hpp"
#include "capture/geometry.hpp"
#include "platform/cursor.hpp"

namespace velnor::cursor {

/// Follows the pointer over one source, in fractions of the source's rectangle.
class SourceCursor {
 public:
  SourceCursor(std::string source, capture::Geometry geometry, platform::Cursor& system, const Clock& clock)
      : source_(std::move(source)), geometry_(geometry), system_(system), clock_(clock) {}

  /// Whether `position` is news, as it is after the first poll.
  bool poll();
  /// Empty while the pointer is outside.
  const std::optional<Point>& position() const { return position_; }

  /// Of any global point, inside or not, by the rectangle as last read. Empty when the source has none.
  std::optional<Point> to_fractions(Point point) const;
  static bool is_inside(Point fractions) { return Rect{0, 0, 1, 1}.contains(fractions); }

 private:
  std::string source_;
  capture::Geometry geometry_;
  platform::Cursor& system_;
  const Clock& clock_;
  std::optional<Rect> rect_;
  std::optional<Instant> rect_read_at_;
  std::optional<Point> position_;
};

}  // namespace velnor::cursor
