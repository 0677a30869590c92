#include "webrtc/signalling.hpp"

#include <gst/webrtc/webrtc.h>

#include <chrono>
#include <future>

#include "gst/pipeline.hpp"
#include "gst/runtime.hpp"
#include "support/testing.hpp"

namespace velnor::webrtc {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// A client answers at once. Were the offer sent before webrtcbin had applied it, the answer would find nothing offered
// and the picture would never start.
TEST(Signalling, AnOfferIsSentOnlyOnceItStandsAsTheLocalDescription) {
  must(gst::init());
  const auto pipeline = must(gst::Pipeline::parse("webrtcbin name=webrtc bundle-policy=max-bundle", "offering peer"));
  const gst::Element webrtcbin = pipeline.element("webrtc");
  const Handle<GstCaps, gst_caps_unref> caps(
      gst_caps_from_string("application/x-rtp,media=video,encoding-name=H264,payload=96,clock-rate=90000"));
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  g_signal_emit_by_name(webrtcbin.get(), "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, caps.get(),
                        &transceiver);
  gst_clear_object(&transceiver);
  must(pipeline.set_state(GST_STATE_READY));

  std::promise<bool> offered;
  const Signalling* self = nullptr;
  const Signalling signalling(webrtcbin, {}, 7, [&](protocol::HostMessage message) {
    const auto* offer = std::get_if<protocol::host::WebrtcOffer>(&message);
    if (offer == nullptr) return;
    offered.set_value(offer->epoch == 7 && self->local_fingerprint().has_value());
  });
  self = &signalling;
  signalling.offer_now();
  auto sent = offered.get_future();
  ASSERT_EQ(sent.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(sent.get());
  must(pipeline.set_state(GST_STATE_NULL));
}

}  // namespace
}  // namespace velnor::webrtc
