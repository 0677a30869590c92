#include "server/features/media/adaptive.hpp"

#include <algorithm>
#include <vector>

#include "base/env.hpp"

namespace velnor::server::adaptive {

using protocol::Tier;

AdaptiveController AdaptiveController::from_env() {
  return AdaptiveController({
      .window = std::clamp(env::u32("VELNOR_Q_WINDOW", 8), 2u, 60u),
      .down_dwell = env::u32("VELNOR_Q_DOWN_DWELL", 3),
      .up_dwell = env::u32("VELNOR_Q_UP_DWELL", 15),
      .down_kbps = env::u32("VELNOR_Q_DOWN_KBPS", 3500),
      .up_kbps = env::u32("VELNOR_Q_UP_KBPS", 5500),
  });
}

void AdaptiveController::observe(std::uint32_t kbps) {
  if (samples_.size() == limits_.window) samples_.pop_front();
  samples_.push_back(kbps);
  ++ticks_;
}

std::optional<Tier> AdaptiveController::decide(Tier current) const {
  if (samples_.size() < limits_.window) return std::nullopt;
  if (current == Tier::data_saver) {
    if (ticks_ >= limits_.up_dwell && percentile(50) > limits_.up_kbps) return Tier::high;
  } else if (ticks_ >= limits_.down_dwell && percentile(25) < limits_.down_kbps) {
    return Tier::data_saver;
  }
  return std::nullopt;
}

void AdaptiveController::reset() {
  samples_.clear();
  ticks_ = 0;
}

std::uint32_t AdaptiveController::percentile(std::size_t percent) const {
  std::vector sorted(samples_.begin(), samples_.end());
  std::ranges::sort(sorted);
  return sorted[percent * (sorted.size() - 1) / 100];
}

}  // namespace velnor::server::adaptive
