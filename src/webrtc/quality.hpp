#pragma once

#include <cstdint>
#include <optional>

#include "capture/frame.hpp"
#include "protocol/vocabulary.hpp"

namespace velnor::webrtc {

/// In kbit/s. The encoder starts at the ceiling, and follows the estimate between floor and cap.
struct BitrateBounds {
  std::uint32_t floor;
  std::uint32_t ceiling;
  std::uint32_t cap;

  std::uint32_t encoder_kbps(std::optional<std::uint32_t> estimate_bps) const;
};

/// What a quality tier stands for.
struct TierProfile {
  std::string_view name;
  std::uint32_t fps;
  float scale;
  BitrateBounds bounds;
};

const TierProfile& profile_of(protocol::Tier tier);

/// The largest picture worth capturing for a client. Without a viewport there is no limit.
std::optional<capture::PixelSize> capture_cap(std::optional<capture::PixelSize> viewport, protocol::Tier tier);

}  // namespace velnor::webrtc
