#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/rect.hpp"

namespace velnor::cursor {

/// Where the pointer went during a recording, whose video doesn't show it: the player draws it from this.
class MouseTrack {
 public:
  static constexpr std::size_t kMaxSamples = 600'000;

  /// `at` is in the frame's pixels. Movement of less than a pixel is not kept.
  void sample(double seconds, Point at);

  std::size_t size() const { return samples_.size(); }
  /// The samples from the `from`th on, as (milliseconds, x, y) triples: what the track gained since it had `from`.
  std::vector<std::int64_t> samples_from(std::size_t from) const;
  /// Takes back samples as `samples_from` gave them.
  void restore(const std::vector<std::int64_t>& triples);

  /// The track's file; empty without samples.
  std::optional<std::string> encode(std::uint32_t frame_width, std::uint32_t frame_height) const;

 private:
  struct Sample {
    std::uint32_t ms = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
  };

  std::optional<Point> last_;
  std::vector<Sample> samples_;
  bool full_warned_ = false;
};

}  // namespace velnor::cursor
