#include "capture/frame.hpp"

#include "base/env.hpp"

namespace velnor::capture {

CaptureFormat preferred_video() {
  const std::string wish = text::to_lower_ascii(text::trim(env::get("VELNOR_CAPTURE_NV12").value_or("")));
  const bool refused = wish == "0" || wish == "no" || wish == "off" || wish == "false";
  return refused ? CaptureFormat::bgra : CaptureFormat::nv12;
}

Result<image::BgraView> RawFrame::as_bgra() const {
  if (format != CaptureFormat::bgra) return fail("screenshot frame is BGRA");
  return image::BgraView{width, height, bytes};
}

}  // namespace velnor::capture
