#pragma once

#include <memory>

#include "server/sessions.hpp"
#include "support/testing.hpp"

namespace velnor::testing {

/// A remote client's session, with the cloud's side of the relay played by two queues.
class RelayClient {
 public:
  RelayClient(server::Sessions& sessions, protocol::IceServers ice);

  /// Sends one of `protocol::client`'s messages.
  void send(const auto& message) { send_text(json::write(message)); }
  /// Skips to the next message of that type. Ends the test if none comes.
  json::Value expect(std::string_view type);

 private:
  struct Queues;
  class HostEnd;

  void send_text(std::string text);

  std::shared_ptr<Guarded<Queues>> queues_;
};

}  // namespace velnor::testing
