#include "webrtc/signalling.hpp"

#include <gst/webrtc/webrtc.h>

#include "base/logging.hpp"
#include "base/text.hpp"
#include "gst/callbacks.hpp"
#include "webrtc/ice_servers.hpp"

namespace velnor::webrtc {
namespace {

constexpr logging::Logger kLog{"velnor::webrtc"};

using Description = Handle<GstWebRTCSessionDescription, gst_webrtc_session_description_free>;

std::string text_of(const Description& description) {
  return glib::take_string(gst_sdp_message_as_text(description->sdp));
}

Description local_description(const gst::Element& webrtcbin) {
  return Description(gst::property<GstWebRTCSessionDescription*>(webrtcbin.get(), "local-description"));
}

void configure_stun(const gst::Element& webrtcbin, const std::optional<std::string>& server) {
  if (!server) return;
  const std::string url = stun_url(*server);
  g_object_set(webrtcbin.get(), "stun-server", url.c_str(), nullptr);
  kLog.debug("webrtc STUN server set to {}", url);
}

void configure_turn(const gst::Element& webrtcbin, const protocol::TurnServer& server) {
  for (const std::string& given : server.urls) {
    const auto url = turn_url(given, server);
    if (!url) {
      kLog.warn("skipping malformed TURN url: {}", given);
      continue;
    }
    gboolean accepted = FALSE;
    g_signal_emit_by_name(webrtcbin.get(), "add-turn-server", url->c_str(), &accepted);
    if (accepted) {
      kLog.debug("webrtc TURN server added ({})", given);
    } else {
      kLog.warn("webrtcbin rejected TURN server ({})", given);
    }
  }
}

Result<Description> offer_in(GstPromise* promise) {
  if (const auto outcome = gst_promise_wait(promise); outcome != GST_PROMISE_RESULT_REPLIED) {
    return fail("create-offer failed: {}", outcome == GST_PROMISE_RESULT_EXPIRED ? "Expired" : "Interrupted");
  }
  const GstStructure* reply = gst_promise_get_reply(promise);
  if (reply == nullptr) return fail("create-offer produced no reply");
  GstWebRTCSessionDescription* offer = nullptr;
  gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
  if (offer == nullptr) {
    return fail("create-offer reply missing offer: {}", glib::take_string(gst_structure_to_string(reply)));
  }
  return Description(offer);
}

/// Why webrtcbin did not take a description, if it did not.
std::optional<std::string> refusal_in(GstPromise* promise) {
  if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) return "the peer stopped";
  const GstStructure* reply = gst_promise_get_reply(promise);
  GError* error = nullptr;
  if (reply == nullptr || !gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr)) return std::nullopt;
  std::string message = error->message;
  g_error_free(error);
  return message;
}

// webrtcbin answers on a thread that it joins when it stops, so the callbacks need no reference of their own.
void create_offer(GstElement* webrtcbin, std::uint32_t epoch, const Signalling::Send& send) {
  const auto promise = gst::make_promise([webrtcbin, epoch, send](GstPromise* settled) {
    const auto offer = offer_in(settled);
    if (!offer) return kLog.warn("{}", offer.error());
    // Sent once it is the local description: webrtcbin applies it later on its own thread, and an answer that came
    // back before that would find nothing offered.
    const auto applied = gst::make_promise([epoch, send, sdp = text_of(*offer)](GstPromise* set) {
      if (const auto refused = refusal_in(set)) return kLog.warn("the offer was not applied: {}", *refused);
      send(protocol::host::WebrtcOffer{.sdp = sdp, .epoch = epoch});
    });
    g_signal_emit_by_name(webrtcbin, "set-local-description", offer->get(), applied.get());
  });
  g_signal_emit_by_name(webrtcbin, "create-offer", nullptr, promise.get());
}

std::string_view or_empty(const char* text) { return text != nullptr ? text : ""; }

/// The id of the section whose transport all others share.
std::string_view bundle_head(const Description& description) {
  const auto words = text::split(or_empty(gst_sdp_message_get_attribute_val(description->sdp, "group")), ' ');
  return words.size() > 1 ? words[1] : "";
}

/// The kind and the id of each media section, in order.
std::vector<std::string> sections_of(const Description& description) {
  std::vector<std::string> sections;
  for (guint index = 0; index < gst_sdp_message_medias_len(description->sdp); ++index) {
    const GstSDPMedia* media = gst_sdp_message_get_media(description->sdp, index);
    sections.push_back(
        fmt::format("{} {}", or_empty(media->media), or_empty(gst_sdp_media_get_attribute_val(media, "mid"))));
  }
  return sections;
}

/// GStreamer's parser takes any text, and webrtcbin aborts the process on an answer that is not shaped like the offer.
/// Over the relay, a stranger may answer.
Result<Description> read_answer(const std::string& text, const Description& offer) {
  GstSDPMessage* sdp = nullptr;
  if (text[0] == '\0' || gst_sdp_message_new_from_text(text.c_str(), &sdp) != GST_SDP_OK)
    return fail("it can't be parsed");
  Description answer(gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, sdp));
  if (!offer) return fail("nothing was offered");
  if (sections_of(answer) != sections_of(offer)) return fail("its media sections are not those of the offer");
  if (bundle_head(answer) != bundle_head(offer)) return fail("it refuses the first section, as without H.264");
  return answer;
}

glib::Object<GObject> object_property(gpointer owner, const char* name) {
  return glib::Object<GObject>::adopt(gst::property<GObject*>(owner, name));
}

/// Left alone, libnice asks the router to open each peer's ports to the internet.
void turn_upnp_off(const gst::Element& webrtcbin) {
  const auto nice = object_property(object_property(webrtcbin.get(), "ice-agent").get(), "agent");
  g_object_set(nice.get(), "upnp", FALSE, nullptr);
}

}  // namespace

Signalling::Signalling(gst::Element webrtcbin, const protocol::IceServers& servers, std::uint32_t epoch, Send send)
    : webrtcbin_(std::move(webrtcbin)), epoch_(epoch), send_(std::move(send)) {
  turn_upnp_off(webrtcbin_);
  configure_stun(webrtcbin_, servers.stun);
  for (const auto& server : servers.turn) configure_turn(webrtcbin_, server);
  gst::connect(webrtcbin_.get(), "on-ice-candidate", [epoch, send = send_](GstElement*, guint index, gchar* candidate) {
    send(protocol::host::WebrtcIce{
        .candidate = std::string(or_empty(candidate)), .sdp_m_line_index = index, .epoch = epoch});
  });
}

void Signalling::keep_to_address(const std::string& local_ip) const {
  if (local_ip.starts_with("127.")) return;
  const auto agent = object_property(webrtcbin_.get(), "ice-agent");
  gboolean added = FALSE;
  g_signal_emit_by_name(agent.get(), "add-local-ip-address", local_ip.c_str(), &added);
}

void Signalling::offer_now() const { create_offer(webrtcbin_.get(), epoch_, send_); }

void Signalling::offer_when_needed() const {
  gst::connect(webrtcbin_.get(), "on-negotiation-needed",
               [epoch = epoch_, send = send_](GstElement* webrtcbin) { create_offer(webrtcbin, epoch, send); });
}

bool Signalling::set_remote_answer(const std::string& sdp) const {
  const auto answer = read_answer(sdp, local_description(webrtcbin_));
  if (!kLog.warn_if_failed(answer, "invalid webrtc answer SDP")) return false;
  g_signal_emit_by_name(webrtcbin_.get(), "set-remote-description", answer->get(), nullptr);
  return true;
}

void Signalling::add_ice_candidate(const std::string& candidate, std::uint32_t m_line_index) const {
  g_signal_emit_by_name(webrtcbin_.get(), "add-ice-candidate", m_line_index, candidate.c_str());
}

std::optional<std::string> Signalling::local_fingerprint() const {
  constexpr std::string_view kAttribute = "a=fingerprint:";
  const Description offer = local_description(webrtcbin_);
  const std::string sdp = offer ? text_of(offer) : "";
  for (const std::string_view line : text::split(sdp, '\n')) {
    if (line.starts_with(kAttribute)) return std::string(text::trim(line.substr(kAttribute.size())));
  }
  return std::nullopt;
}

}  // namespace velnor::webrtc
