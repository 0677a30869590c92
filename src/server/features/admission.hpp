#pragma once

#include "server/session/actor.hpp"

namespace velnor::server {

/// Lets a client in and puts it out again: pairing, the proofs of both sides' identities, and the end of a session
/// whose client is revoked or barred. It also passes on a client's requests for permission.
class Admission final : public Feature {
 public:
  explicit Admission(SessionActor& session);

 private:
  Task<> pair(protocol::client::PairRequest request);
  void prove_host(const std::string& nonce);
  Task<> authenticate(protocol::client::Auth auth);
  /// Empty when the session has to end before the operator has answered.
  Task<std::optional<hub::AuthOutcome>> decide(hub::AuthRequest request);
  Task<> refuse(protocol::AuthRejectReason reason);
  void request_permission(protocol::Resource resource);
  void end_if_revoked();
  void end_if_barred();

  SessionActor& session_;
  const hub::Hub& hub_;
};

}  // namespace velnor::server
