#include "webrtc/quality.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace velnor::webrtc {
namespace {

constexpr std::array kProfiles{
    TierProfile{"High", 60, 1.0f, {.floor = 2000, .ceiling = 10000, .cap = 16000}},
    TierProfile{"Balanced", 60, 1.0f, {.floor = 1500, .ceiling = 8000, .cap = 12000}},
    TierProfile{"DataSaver", 30, 0.66f, {.floor = 600, .ceiling = 2500, .cap = 4000}},
};

std::uint32_t scale_side(std::uint32_t pixels, float scale, std::uint32_t step) {
  const auto scaled = static_cast<std::uint32_t>(std::round(static_cast<float>(pixels) * scale));
  return std::max(scaled / step * step, step);
}

}  // namespace

std::uint32_t BitrateBounds::encoder_kbps(std::optional<std::uint32_t> estimate_bps) const {
  return estimate_bps ? std::clamp(*estimate_bps / 1000, floor, cap) : ceiling;
}

const TierProfile& profile_of(protocol::Tier tier) { return kProfiles.at(std::to_underlying(tier)); }

std::optional<capture::PixelSize> capture_cap(std::optional<capture::PixelSize> viewport, protocol::Tier tier) {
  const float scale = profile_of(tier).scale;
  if (!viewport || scale == 1.0f) return viewport;
  return capture::PixelSize{scale_side(viewport->width, scale, 4), scale_side(viewport->height, scale, 2)};
}

}  // namespace velnor::webrtc
