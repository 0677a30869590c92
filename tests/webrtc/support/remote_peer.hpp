#pragma once

#include <memory>
#include <string>

#include "gst/pipeline.hpp"
#include "protocol/vocabulary.hpp"
#include "support/testing.hpp"

namespace velnor::testing {

/// The client's end of a WebRTC connection, in place of a browser. It needs a test that is declared with `NETWORK`.
class RemotePeer {
 public:
  RemotePeer();

  /// The answer holds all of this peer's candidates.
  std::string answer(const std::string& offer);

  /// Sends a text as it stands, once the channel is there.
  void send(protocol::Channel label, const std::string& text);
  /// Skips to the next message of that type on the channel. Ends the test if none comes.
  json::Value expect(protocol::Channel label, std::string_view type);

  /// Of the latest video frame that was decoded, such as "320x240"; empty before the first.
  std::string picture_size() const;

 private:
  struct Received;

  std::shared_ptr<Received> received_;
  gst::Pipeline pipeline_;
  gst::Element webrtcbin_;
};

}  // namespace velnor::testing
