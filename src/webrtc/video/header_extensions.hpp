#pragma once

#include "gst/handles.hpp"

namespace velnor::webrtc {

/// Asks the receiver to show each frame as soon as it is decoded. Without this a browser smooths the video through its
/// jitter buffer, which takes longer than all other steps from the screen to the tablet together.
void add_playout_delay_extension(const gst::Element& payloader);

/// Numbers the packets, so that the receiver reports when each one arrived. Bandwidth estimators live on these reports.
void add_transport_feedback_extension(const gst::Element& payloader);

}  // namespace velnor::webrtc
