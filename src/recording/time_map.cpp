#include "recording/time_map.hpp"

#include <algorithm>

namespace velnor::recording {
namespace {

double factor(const Segment& segment) {
  switch (segment.kind) {
    case SegmentKind::play: return 1;
    case SegmentKind::pause: return 0;
    case SegmentKind::timelapse: return 1 / std::max(segment.speed.value_or(1), 0.001);
  }
  return 1;
}

}  // namespace

void TimeMap::begin(SegmentKind kind, double at_secs, std::optional<double> speed) {
  if (kind != SegmentKind::timelapse) speed.reset();
  if (!segments_.empty() && !segments_.back().end_secs) {
    const Segment& open = segments_.back();
    if (open.kind == kind && open.speed == speed) return;
  }
  close(at_secs);
  segments_.push_back({kind, at_secs, std::nullopt, speed});
}

void TimeMap::close(double at_secs) {
  if (segments_.empty() || segments_.back().end_secs) return;
  Segment& open = segments_.back();
  open.end_secs = std::max(at_secs, open.start_secs);
}

double TimeMap::media_secs(double now_secs) const {
  double total = 0;
  for (const Segment& segment : segments_) {
    const double length = segment.end_secs.value_or(now_secs) - segment.start_secs;
    total += std::max(length, 0.0) * factor(segment);
  }
  return total;
}

std::optional<SegmentKind> TimeMap::open_kind() const {
  if (segments_.empty() || segments_.back().end_secs) return std::nullopt;
  return segments_.back().kind;
}

std::optional<double> TimeMap::timelapse() const {
  if (open_kind() != SegmentKind::timelapse) return std::nullopt;
  return segments_.back().speed;
}

}  // namespace velnor::recording
