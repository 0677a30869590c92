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

std::vector<std::int64_t> MouseTrack::samples_from(std::size_t from) const {
  std::vector<std::int64_t> triples;
  for (std::size_t index = from; index < samples_.size(); ++index) {
    triples.insert(triples.end(), {samples_[index].ms, samples_[index].x, samples_[index].y});
  }
  return triples;
}

void MouseTrack::restore(const std::vector<std::int64_t>& triples) {
  for (std::size_t at = 0; at + 2 < triples.size() && samples_.size() < kMaxSamples; at += 3) {
    const auto ms = triples[at];
    if (!std::in_range<std::uint32_t>(ms) || !std::in_range<std::int32_t>(triples[at + 1]) ||
        !std::in_range<std::int32_t>(triples[at + 2])) {
      continue;
    }
    samples_.push_back({static_cast<std::uint32_t>(ms), static_cast<std::int32_t>(triples[at + 1]),
                        static_cast<std::int32_t>(triples[at + 2])});
  }
  if (!samples_.empty()) last_ = Point{1.0 * samples_.back().x, 1.0 * samples_.back().y};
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
