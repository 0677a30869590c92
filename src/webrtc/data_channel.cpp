#include "webrtc/data_channel.hpp"

#include <gst/webrtc/webrtc.h>

#include "base/json.hpp"
#include "base/logging.hpp"
#include "gst/callbacks.hpp"
#include "protocol/framing.hpp"

namespace velnor::webrtc {
namespace {

constexpr logging::Logger kLog{"velnor::webrtc"};

/// The message that this frame completes, if any.
std::optional<protocol::ClientMessage> read_frame(std::string_view label, Guarded<protocol::Reassembler>& reassembler,
                                                  std::string_view text) {
  auto frame = json::read<protocol::TransportFrame>(text);
  if (!frame) {
    kLog.debug("undecodable {} data-channel frame: {}", label, frame.error());
    return std::nullopt;
  }
  const auto whole = reassembler.lock()->push(*std::move(frame));
  if (!whole) return std::nullopt;
  auto message = protocol::read_client_message(*whole);
  if (!message) {
    kLog.debug("undecodable {} data-channel message: {}", label, message.error());
    return std::nullopt;
  }
  return *std::move(message);
}

}  // namespace

std::shared_ptr<DataChannel> DataChannel::create(const gst::Element& webrtcbin, protocol::Channel label,
                                                 std::function<void(protocol::ClientMessage)> receive) {
  const std::string_view name = name_of(label);
  GObject* created = nullptr;
  g_signal_emit_by_name(webrtcbin.get(), "create-data-channel", std::string(name).c_str(), nullptr, &created);
  if (created == nullptr) {
    kLog.warn("could not create the {} data channel; it will use the WebSocket", name);
    return nullptr;
  }
  const std::shared_ptr<DataChannel> channel(new DataChannel(glib::Object<GObject>::adopt(created), name));

  const auto reassembler = std::make_shared<Guarded<protocol::Reassembler>>();
  gst::connect(created, "on-message-string", [name, reassembler, receive = std::move(receive)](GObject*, gchar* text) {
    if (auto message = read_frame(name, *reassembler, text != nullptr ? text : "")) receive(*std::move(message));
  });
  gst::connect(created, "on-open", [weak = std::weak_ptr(channel)](GObject*) {
    if (const auto alive = weak.lock()) alive->opened();
  });
  kLog.debug("{} data channel created", name);
  return channel;
}

bool DataChannel::dispatch(const protocol::HostMessage& message, bool hold) {
  if (!hold && !is_open()) return false;
  std::vector<std::string> frames;
  for (const auto& frame : protocol::frame_message(next_id_++, message)) frames.push_back(json::write(frame));

  const auto held = held_.lock();
  const bool open = is_open();
  if (!open && held->frames.size() + frames.size() > kMaxHeldFrames) {
    kLog.warn("{}: dropping a message — {} frames already held for a channel that hasn't opened", label_,
              held->frames.size());
    return false;
  }
  for (std::string& frame : frames) {
    held->bytes += frame.size();
    held->frames.push_back(std::move(frame));
  }
  if (open) send_all(*held);
  return true;
}

std::uint64_t DataChannel::buffered_amount() const {
  return held_.lock()->bytes + gst::property<guint64>(channel_.get(), "buffered-amount");
}

bool DataChannel::is_open() const {
  return gst::property<GstWebRTCDataChannelState>(channel_.get(), "ready-state") == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
}

void DataChannel::opened() {
  kLog.info("{} data channel open", label_);
  const auto held = held_.lock();
  if (!held->frames.empty()) kLog.debug("{}: sending {} held frames", label_, held->frames.size());
  send_all(*held);
}

void DataChannel::send_all(Held& held) const {
  for (const auto& frame : std::exchange(held, {}).frames) {
    glib::ErrorSlot error;
    if (!gst_webrtc_data_channel_send_string_full(GST_WEBRTC_DATA_CHANNEL(channel_.get()), frame.c_str(),
                                                  error.out())) {
      kLog.debug("could not send a frame on {}: {}", label_, error.message());
    }
  }
}

}  // namespace velnor::webrtc
