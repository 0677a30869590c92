#include "webrtc/rate/loss_recovery.hpp"

#include <gst/webrtc/webrtc.h>

#include "base/logging.hpp"

namespace velnor::webrtc {
namespace {

constexpr logging::Logger kLog{"velnor::webrtc"};

using Transceivers = Handle<GArray, g_array_unref>;

Transceivers transceivers_of(const gst::Element& webrtcbin) {
  GArray* found = nullptr;
  g_signal_emit_by_name(webrtcbin.get(), "get-transceivers", &found);
  return Transceivers(found);
}

}  // namespace

void enable_loss_recovery(const gst::Element& webrtcbin, std::optional<std::uint32_t> fec_percentage) {
  const Transceivers transceivers = transceivers_of(webrtcbin);
  for (guint index = 0; transceivers && index < transceivers->len; ++index) {
    auto* const transceiver = g_array_index(transceivers.get(), GstWebRTCRTPTransceiver*, index);
    // The client's camera is video too, and gets lost packets sent again.
    const bool video = index == 0 || gst::property<GstWebRTCRTPTransceiverDirection>(transceiver, "direction") ==
                                         GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY;
    g_object_set(transceiver, "do-nack", gboolean{video}, nullptr);
    if (fec_percentage) {
      g_object_set(transceiver, "fec-type", GST_WEBRTC_FEC_TYPE_ULP_RED, "fec-percentage", *fec_percentage, nullptr);
      kLog.info("ULPFEC enabled on transceiver ({}%)", *fec_percentage);
    }
  }
}

}  // namespace velnor::webrtc
