#include "webrtc/support/remote_peer.hpp"

#include <gst/webrtc/webrtc.h>

#include <deque>
#include <map>

#include "base/env.hpp"
#include "base/process.hpp"
#include "gst/callbacks.hpp"
#include "gst/runtime.hpp"
#include "protocol/framing.hpp"

namespace velnor::testing {
namespace {

using Description = Handle<GstWebRTCSessionDescription, gst_webrtc_session_description_free>;

struct ChannelEnd {
  glib::Object<GObject> channel;
  protocol::Reassembler reassembler;
  std::deque<json::Value> messages;
};

void wait_until(std::string_view what, FunctionRef<bool()> condition) {
  if (!eventually(condition)) throw std::runtime_error(fmt::format("timed out waiting for {}", what));
}

/// ICE ignores loopback, so the test's network needs one more address.
void add_lan_address() {
  if (!env::get("VELNOR_PRIVATE_NETWORK")) throw std::runtime_error("run this test through tools/private-network.sh");
  const auto script =
      "ip link show lan0 || { ip link add name lan0 up type veth peer name lan1; ip link set lan1 up; "
      "ip address add 10.0.0.1/24 dev lan0; }";
  const auto output = must(process::run({{"sh", "-ec", script}}, kPatience));
  if (!output.status.success()) throw std::runtime_error(output.err);
}

gst::Pipeline make_pipeline() {
  add_lan_address();
  must(gst::init());
  return must(
      gst::Pipeline::parse("webrtcbin name=webrtc bundle-policy=max-bundle "
                           "rtph264depay name=video ! avdec_h264 thread-type=slice ! fakesink name=screen async=false",
                           "remote peer"));
}

/// Emits a signal that takes one argument and a promise, and waits for the reply.
auto call(const gst::Element& webrtcbin, const char* signal, gpointer argument) {
  Handle<GstPromise, gst_promise_unref> promise(gst_promise_new());
  g_signal_emit_by_name(webrtcbin.get(), signal, argument, promise.get());
  gst_promise_wait(promise.get());
  return promise;
}

}  // namespace

struct RemotePeer::Received {
  Guarded<std::map<std::string, ChannelEnd, std::less<>>> channels;
};

RemotePeer::RemotePeer()
    : received_(std::make_shared<Received>()), pipeline_(make_pipeline()), webrtcbin_(pipeline_.element("webrtc")) {
  gst::connect(webrtcbin_.get(), "pad-added", [video = pipeline_.element("video")](GstElement*, GstPad* pad) {
    gst_pad_link(pad, gst::static_pad(video, "sink").get());
  });
  // This signal comes before the channel's first message can. The pipeline stops before `received` goes.
  gst::connect(webrtcbin_.get(), "prepare-data-channel",
               [received = received_.get()](GstElement*, GObject* channel, gboolean) {
                 const auto label = [channel] { return glib::take_string(gst::property<gchar*>(channel, "label")); };
                 gst::connect(channel, "on-message-string", [received, label](GObject*, gchar* text) {
                   const std::string name = label();
                   const auto channels = received->channels.lock();
                   ChannelEnd& end = (*channels)[name];
                   const auto whole = end.reassembler.push(must(json::read<protocol::TransportFrame>(text)));
                   if (whole) end.messages.push_back(parse_json(*whole));
                 });
               });
  gst::connect(webrtcbin_.get(), "on-data-channel", [received = received_.get()](GstElement*, GObject* channel) {
    const std::string label = glib::take_string(gst::property<gchar*>(channel, "label"));
    (*received->channels.lock())[label].channel = glib::Object<GObject>::retain(channel);
  });
  must(pipeline_.set_state(GST_STATE_PLAYING));
}

std::string RemotePeer::answer(const std::string& offer) {
  GstSDPMessage* sdp = nullptr;
  gst_sdp_message_new_from_text(offer.c_str(), &sdp);
  const Description remote(gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, sdp));
  call(webrtcbin_, "set-remote-description", remote.get());

  GstWebRTCSessionDescription* created = nullptr;
  gst_structure_get(gst_promise_get_reply(call(webrtcbin_, "create-answer", nullptr).get()), "answer",
                    GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &created, nullptr);
  call(webrtcbin_, "set-local-description", Description(created).get());

  wait_until("candidates", [&] {
    return gst::property<GstWebRTCICEGatheringState>(webrtcbin_.get(), "ice-gathering-state") ==
           GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE;
  });
  const Description local(gst::property<GstWebRTCSessionDescription*>(webrtcbin_.get(), "local-description"));
  return glib::take_string(gst_sdp_message_as_text(local->sdp));
}

void RemotePeer::send(protocol::Channel label, const std::string& text) {
  wait_until("the channel", [&] {
    const auto channel = (*received_->channels.lock())[std::string(name_of(label))].channel;
    return channel &&
           gst_webrtc_data_channel_send_string_full(GST_WEBRTC_DATA_CHANNEL(channel.get()), text.c_str(), nullptr);
  });
}

json::Value RemotePeer::expect(protocol::Channel label, std::string_view type) {
  json::Value message;
  wait_until(type, [&] {
    const auto channels = received_->channels.lock();
    auto& waiting = (*channels)[std::string(name_of(label))].messages;
    for (; !waiting.empty() && message["type"] != type; waiting.pop_front()) message = waiting.front();
    return message["type"] == type;
  });
  return message;
}

std::string RemotePeer::picture_size() const {
  const Handle<GstSample, gst_sample_unref> frame(
      gst::property<GstSample*>(pipeline_.element("screen").get(), "last-sample"));
  if (!frame) return "";
  int width = 0;
  int height = 0;
  gst_structure_get(gst_caps_get_structure(gst_sample_get_caps(frame.get()), 0), "width", G_TYPE_INT, &width, "height",
                    G_TYPE_INT, &height, nullptr);
  return fmt::format("{}x{}", width, height);
}

}  // namespace velnor::testing
