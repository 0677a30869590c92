#include "webrtc/rate/loss_recovery.hpp"

#include <gst/webrtc/webrtc.h>

#include "base/logging.hpp"

namespace velnor::webrtc {
namespace {

constexpr logging::Logger kLog{"velnor::webrtc"};

using Transceiver = glib::Object<GstWebRTCRTPTransceiver>;

Transceiver transceiver_at(const gst::Element& webrtcbin, int index) {
  GstWebRTCRTPTransceiver* found = nullptr;
  g_signal_emit_by_name(webrtcbin.get(), "get-transceiver", index, &found);
  return Transceiver::adopt(found);
}

}  // namespace

void enable_loss_recovery(const gst::Element& webrtcbin, std::optional<std::uint32_t> fec_percentage) {
  for (int index = 0; index < webrtcbin->numsinkpads; ++index) {
    const Transceiver transceiver = transceiver_at(webrtcbin, index);
    g_object_set(transceiver.get(), "do-nack", gboolean{index == 0}, nullptr);
    if (fec_percentage) {
      g_object_set(transceiver.get(), "fec-type", GST_WEBRTC_FEC_TYPE_ULP_RED, "fec-percentage", *fec_percentage,
                   nullptr);
      kLog.info("ULPFEC enabled on transceiver ({}%)", *fec_percentage);
    }
  }
}

}  // namespace velnor::webrtc
