#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/guarded.hpp"
#include "gst/handles.hpp"
#include "protocol/client_messages.hpp"
#include "protocol/host_messages.hpp"

namespace velnor::webrtc {

/// One ordered, reliable data channel that carries protocol messages, cut into frames.
class DataChannel {
 public:
  /// The most frames that wait for a channel to open.
  static constexpr std::size_t kMaxHeldFrames = 4096;

  /// Null when webrtcbin refuses. `receive` runs on GStreamer's threads, for each message that can be read.
  static std::shared_ptr<DataChannel> create(const gst::Element& webrtcbin, protocol::Channel label,
                                             std::function<void(protocol::ClientMessage)> receive);

  /// Sends the message if the channel is open. If not, `hold` keeps it until then. Returns whether either happened.
  bool dispatch(const protocol::HostMessage& message, bool hold);

  /// The bytes that are held, or were sent but have not left yet.
  std::uint64_t buffered_amount() const;

 private:
  struct Held {
    std::vector<std::string> frames;
    std::size_t bytes = 0;
  };

  DataChannel(glib::Object<GObject> channel, std::string_view label) : channel_(std::move(channel)), label_(label) {}

  bool is_open() const;
  void opened();
  void send_all(Held& held) const;

  const glib::Object<GObject> channel_;
  const std::string_view label_;
  std::atomic<std::uint32_t> next_id_ = 0;
  // Locked while sending, which only queues, so that nothing overtakes the held frames as the channel opens.
  Guarded<Held> held_;
};

}  // namespace velnor::webrtc
