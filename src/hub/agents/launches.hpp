#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/function_ref.hpp"
#include "base/guarded.hpp"
#include "hub/network/interfaces.hpp"

namespace velnor::hub {

class Connections;
struct Context;

/// What a client that is launched for an agent is for.
enum class AgentClientMode { view, input, drawing, screenshot, record };
ENUM_NAMES(AgentClientMode, "view", "input", "drawing", "screenshot", "record")

/// Whom a launch is for, and what it opens on.
struct LaunchPurpose {
  std::string oauth_client_id;
  std::string agent_name;
  std::optional<std::string> source_id = {};
  std::optional<std::string> source_title = {};
  std::optional<AgentClientMode> mode = {};
};

struct AgentLaunch {
  LaunchPurpose purpose;
  std::string token_hash;
  Instant deadline;
  /// Set when its client is admitted.
  std::optional<std::string> started_at = {};
};

struct MintedLaunch {
  std::string client_id;
  std::string token;
  std::int64_t expires_at_ms = 0;
};

struct AgentClientSession {
  std::string client_id;
  std::string oauth_client_id;
  std::string agent_name;
  std::string started_at;
  bool online = false;
  std::optional<ConnectionVia> connected_via = {};
  std::optional<std::string> source_id;
  std::optional<std::string> source_title;
  std::optional<AgentClientMode> mode;
  JSON_FIELDS(client_id, oauth_client_id, agent_name, started_at, online, connected_via, source_id, source_title, mode)
};

/// One-time credentials with which a web client connects on an agent's behalf. A launch that nobody uses ends after
/// 300 s, a used one with its connection. However it ends, its virtual monitor is destroyed with it.
class AgentLaunches {
 public:
  AgentLaunches(Context& context, Connections& connections) : context_(context), connections_(connections) {}

  MintedLaunch mint_agent_launch(LaunchPurpose purpose);
  std::optional<AgentLaunch> find(const std::string& client_id) const;
  std::optional<std::string> agent_launch_owner(const std::string& client_id) const;
  /// The admitted ones, oldest first.
  std::vector<AgentClientSession> list_agent_sessions() const;

  /// True for the first caller only.
  bool mark_admitted(const std::string& client_id);
  /// False when the launch is gone.
  bool set_agent_launch_source(const std::string& client_id, std::string source_id, std::string source_title);

  bool remove_agent_launch(const std::string& client_id);
  void remove_unused_launches(const std::string& oauth_client_id);
  void prune_expired_launches();

 private:
  struct Entry {
    AgentLaunch launch;
    Subscription expiry;
  };

  bool remove_where(FunctionRef<bool(const std::string& client_id, const AgentLaunch&)> ends);

  Context& context_;
  Connections& connections_;
  Guarded<std::map<std::string, Entry>> launches_;
};

}  // namespace velnor::hub
