#include "webrtc/tuning.hpp"

#include <algorithm>

#include "base/env.hpp"

namespace velnor::webrtc {

Tuning Tuning::from_env() {
  Tuning tuning{
      .test_pattern = env::get("VELNOR_WEBRTC_TESTSRC").has_value(),
      .key_frame_interval = std::max(env::u32("VELNOR_WEBRTC_KEYFRAME_INTERVAL", 300), 1u),
      .adaptive_bitrate = env::flag("VELNOR_WEBRTC_ABR", true),
  };
  if (env::flag("VELNOR_WEBRTC_FEC", false)) {
    tuning.fec_percentage = std::min(env::u32("VELNOR_WEBRTC_FEC_PCT", 20), 100u);
  }
  return tuning;
}

}  // namespace velnor::webrtc
