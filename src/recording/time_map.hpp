#pragma once

#include <optional>
#include <vector>

#include "base/json.hpp"

/// How a recording's own time, counted from its start and running on through pauses, maps onto its video: a play span
/// is shown as it happened, a pause not at all, a timelapse span sped up.
namespace velnor::recording {

enum class SegmentKind { play, pause, timelapse };
ENUM_NAMES(SegmentKind, "play", "pause", "timelapse")

struct Segment {
  SegmentKind kind{};
  double start_secs = 0;
  /// Empty while the span lasts.
  std::optional<double> end_secs;
  /// For a timelapse: how many seconds of the recording one second of video shows.
  std::optional<double> speed;
  JSON_FIELDS_SNAKE(kind, start_secs, (end_secs, or_null), speed)

  bool operator==(const Segment&) const = default;
};

class TimeMap {
 public:
  /// Closes the open span at `at_secs` and opens one of `kind`. A span of the same kind and speed goes on instead.
  void begin(SegmentKind kind, double at_secs, std::optional<double> speed = std::nullopt);
  /// Closes the open span; its end is never before its start.
  void close(double at_secs);

  /// The video's length when the recording's time is `now_secs`: each span's length (never below 0) times 1 for play,
  /// 0 for a pause and 1 / max(speed, 0.001) for a timelapse. An open span runs until `now_secs`.
  double media_secs(double now_secs) const;

  /// The open span's kind, if one is open.
  std::optional<SegmentKind> open_kind() const;
  /// The speed of the last timelapse span, while it is open.
  std::optional<double> timelapse() const;

  const std::vector<Segment>& segments() const { return segments_; }

 private:
  std::vector<Segment> segments_;
};

}  // namespace velnor::recording
