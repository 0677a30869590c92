#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/function_ref.hpp"
#include "base/result.hpp"
#include "base/subscription.hpp"
#include "hub/devices/connections.hpp"
#include "protocol/vocabulary.hpp"

namespace velnor::hub {

class AgentLaunches;
class Approvals;
class Authenticator;
class OAuth;
class Permissions;
class Prompts;
struct AgentLaunch;
struct Context;
enum class WaitEnd;

/// One admitted connection, bound to its principal for as long as it lives. It must not outlive the hub.
class Connection {
 public:
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  ~Connection() { mark_disconnected(); }

  const std::string& client_id() const { return client_id_; }
  const PrincipalRef& principal() const { return principal_; }
  /// The device's or the agent's, at admission.
  const std::string& name() const { return name_; }

  /// Lists the client as online.
  void mark_connected(ConnectionVia via);
  void set_viewed_display(std::optional<std::string> source_id);
  /// Returns whether this was the last connection of its client id. The hub has then dropped that id's answers,
  /// prompts and launch, and the caller should release the rest. Later calls do nothing.
  bool mark_disconnected();

 private:
  friend Authenticator;
  Connection(Authenticator& gate, std::string client_id, PrincipalRef principal, std::string name);

  Authenticator* gate_ = nullptr;  // Null once disconnected.
  std::string client_id_;
  PrincipalRef principal_;
  std::string name_;
  ConnectionId id_{};
};

struct AuthRequest {
  std::string client_id;
  std::string token;
  std::uint32_t protocol_version = 0;
};

using AuthOutcome = Result<Connection, protocol::AuthRejectReason>;

/// The gate for remote clients: paired devices, and clients launched for an agent.
class Authenticator {
 public:
  struct Parts {
    Connections& connections;
    AgentLaunches& launches;
    OAuth& oauth;
    Permissions& permissions;
    Prompts& prompts;
    Approvals& approvals;
  };

  Authenticator(Context& context, Parts parts) : context_(context), parts_(parts) {}

  /// Calls `done` once: before returning, or, when the operator has to be asked, later and on any thread. In that case
  /// it first calls `on_pending`, and ending the subscription withdraws the question without calling `done`.
  Subscription authenticate(const AuthRequest& request, FunctionRef<void()> on_pending,
                            std::move_only_function<void(AuthOutcome)> done);

 private:
  friend Connection;

  struct KnownDevice {
    std::string name;
    bool first_connection = false;
  };

  AuthOutcome try_admit_agent_launch(const AuthRequest& request, const AgentLaunch& launch);
  Result<KnownDevice, protocol::AuthRejectReason> identify_device(const AuthRequest& request) const;
  AuthOutcome conclude_approval(const AuthRequest& request, WaitEnd end);
  Connection admit_device(const std::string& client_id, std::string name);
  bool release(ConnectionId id, const std::string& client_id);

  Context& context_;
  Parts parts_;
};

}  // namespace velnor::hub
