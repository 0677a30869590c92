#pragma once

#include <cstdint>
#include <optional>

#include "gst/handles.hpp"

namespace velnor::webrtc {

/// Turns on retransmission for webrtcbin's first transceiver, the video's, and for the client's camera that it
/// receives; and forward error correction for all when a percentage is given. Audio is never sent again: it would come
/// too late, and Opus carries its own correction.
void enable_loss_recovery(const gst::Element& webrtcbin, std::optional<std::uint32_t> fec_percentage);

}  // namespace velnor::webrtc
