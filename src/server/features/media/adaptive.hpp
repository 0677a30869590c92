#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "protocol/vocabulary.hpp"

namespace velnor::server::adaptive {

/// Chooses a tier from a bandwidth estimate that is sampled once a second. It steps down to DataSaver soon and back up
/// to High late, so that a path at the border doesn't make the picture flap.
class AdaptiveController {
 public:
  /// With the overrides of the `VELNOR_Q_*` variables.
  static AdaptiveController from_env();

  void observe(std::uint32_t kbps);
  /// The tier to change to, if any.
  std::optional<protocol::Tier> decide(protocol::Tier current) const;
  /// Forgets what was observed, as after any change to the stream.
  void reset();

 private:
  struct Limits {
    std::size_t window;
    std::uint32_t down_dwell;
    std::uint32_t up_dwell;
    std::uint32_t down_kbps;
    std::uint32_t up_kbps;
  };

  explicit AdaptiveController(Limits limits) : limits_(limits) {}

  std::uint32_t percentile(std::size_t percent) const;

  Limits limits_;
  std::deque<std::uint32_t> samples_;
  std::uint64_t ticks_ = 0;
};

}  // namespace velnor::server::adaptive
