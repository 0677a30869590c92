#include "cursor/source_cursor.hpp"

namespace velnor::cursor {
namespace {

constexpr Duration kRectLifetime = 250ms;

}  // namespace

bool SourceCursor::poll() {
  const bool first = !rect_read_at_;
  if (first || clock_.now() - *rect_read_at_ >= kRectLifetime) {
    rect_ = geometry_.source_rect(source_);
    rect_read_at_ = clock_.now();
  }
  auto position = system_.location().and_then([this](Point point) { return to_fractions(point); });
  if (position && !is_inside(*position)) position.reset();
  return std::exchange(position_, position) != position || first;
}

std::optional<Point> SourceCursor::to_fractions(Point point) const {
  if (!rect_ || rect_->empty()) return std::nullopt;
  return Point{(point.x - rect_->x) / rect_->width, (point.y - rect_->y) / rect_->height};
}

}  // namespace velnor::cursor
