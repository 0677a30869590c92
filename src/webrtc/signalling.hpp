#pragma once

#include <functional>
#include <optional>
#include <string>

#include "gst/handles.hpp"
#include "protocol/broker.hpp"
#include "protocol/host_messages.hpp"

namespace velnor::webrtc {

/// One peer's side of the negotiation. The host always makes the offer. Failures are logged and leave the peer as it
/// was.
class Signalling {
 public:
  using Send = std::function<void(protocol::HostMessage)>;

  /// `send` gets the offers and candidates, stamped with `epoch`, on GStreamer's threads. Construct this before the
  /// pipeline leaves its NULL state.
  Signalling(gst::Element webrtcbin, const protocol::IceServers& servers, std::uint32_t epoch, Send send);

  /// Offers only the address by which the client is known to reach the host. Where the host is the client's gateway, as
  /// with a hotspot, checks also arrive at its other addresses but can't be answered from there, and ICE waits 15 s for
  /// them. Loopback changes nothing, as ICE doesn't use it.
  void keep_to_address(const std::string& local_ip) const;

  void offer_now() const;
  /// Offers once the media's format is known, and again whenever webrtcbin wants to.
  void offer_when_needed() const;

  /// Returns whether the text is an answer to our offer.
  bool set_remote_answer(const std::string& sdp) const;
  void add_ice_candidate(const std::string& candidate, std::uint32_t m_line_index) const;

  /// Of our DTLS certificate, as the offer gives it. Empty before the first offer.
  std::optional<std::string> local_fingerprint() const;

 private:
  gst::Element webrtcbin_;
  std::uint32_t epoch_;
  Send send_;
};

}  // namespace velnor::webrtc
