#include "capture/frame.hpp"

#include "base/env.hpp"

namespace velnor::capture {

CaptureFormat preferred_video() {
  const std::string wish = text::to_lower_ascii(text::trim(env::get("VELNOR_CAPTURE_NV12").value_or("")));
  const bool refused = wish == "0" || wish == "no" || wish == "off" || wish == "false";
  return refused ? CaptureFormat::bgra : CaptureFormat::nv12;
}

}  // namespace velnor::capture
