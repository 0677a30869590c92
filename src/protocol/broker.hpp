#pragma once

#include <string>
#include <variant>
#include <vector>

#include "base/json.hpp"

/// The envelopes on the socket between the host and the cloud relay. A remote client is a "peer".
namespace velnor::protocol {

struct TurnServer {
  std::vector<std::string> urls;
  std::string username;
  std::string credential;
  JSON_FIELDS(urls, username, credential)
};

/// What helps a peer through routers. A client on the LAN needs none.
struct IceServers {
  std::optional<std::string> stun;
  std::vector<TurnServer> turn;
};

namespace broker {

struct Registered {
  static constexpr std::string_view tag = "registered";
  std::vector<std::string> ice_servers;
  JSON_FIELDS(ice_servers)
};

struct PeerJoined {
  static constexpr std::string_view tag = "peer-joined";
  std::string peer;
  std::vector<TurnServer> turn_servers;
  JSON_FIELDS(peer, (turn_servers, defaulted))
};

struct PeerLeft {
  static constexpr std::string_view tag = "peer-left";
  std::string peer;
  JSON_FIELDS(peer)
};

/// Carries the whole text of one protocol message, in either direction.
struct Signal {
  static constexpr std::string_view tag = "signal";
  std::string peer;
  std::string payload;
  JSON_FIELDS(peer, payload)
};

struct Error {
  static constexpr std::string_view tag = "error";
  std::string code;
  JSON_FIELDS(code)
};

struct DropPeer {
  static constexpr std::string_view tag = "drop-peer";
  std::string peer;
  JSON_FIELDS(peer)
};

}  // namespace broker

using BrokerToHost =
    std::variant<broker::Registered, broker::PeerJoined, broker::PeerLeft, broker::Signal, broker::Error>;
using HostToBroker = std::variant<broker::Signal, broker::DropPeer>;

}  // namespace velnor::protocol
