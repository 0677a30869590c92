#include "cursor/mouse_track.hpp"

#include <cmath>

#include "base/logging.hpp"
#include "base/numbers.hpp"

namespace velnor::cursor {
namespace {

constexpr logging::Logger kLog{"velnor::pointer"};

struct TrackFile {
  std::size_t count = 0;
  std::string encoding = "delta-triples";
  std::vector<std::int64_t> samples;
  std::string schema = "velnor/track.mouse@1";
  std::array<std::uint32_t, 2> size_px{};
  std::string space = "frame_px";
  JSON_FIELDS_SNAKE(count, encoding, samples, schema, size_px, space)
};

}  // namespace

void MouseTrack::sample(double seconds, Point at) {
  if (last_ && std::abs(at.x - last_->x) < 1 && std::abs(at.y - last_->y) < 1) return;
  if (samples_.size() >= kMaxSamples) {
    if (!std::exchange(full_warned_, true)) {
      kLog.warn("mouse track full at {} samples; later movement dropped", kMaxSamples);
    }
    return;
  }
  last_ = at;
  samples_.push_back(
      {round_to<std::uint32_t>(seconds * 1000), round_to<std::int32_t>(at.x), round_to<std::int32_t>(at.y)});
}

std::optional<std::string> MouseTrack::encode(std::uint32_t frame_width, std::uint32_t frame_height) const {
  if (samples_.empty()) return std::nullopt;
  TrackFile file{.count = samples_.size(), .size_px = {frame_width, frame_height}};
  Sample previous;
  for (const Sample& sample : samples_) {
    file.samples.insert(file.samples.end(), {std::int64_t{sample.ms} - previous.ms, std::int64_t{sample.x} - previous.x,
                                             std::int64_t{sample.y} - previous.y});
    previous = sample;
  }
  return json::write(file);
}

}  // namespace velnor::cursor
