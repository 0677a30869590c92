#pragma once

#include "server/session/actor.hpp"

namespace velnor::server {

/// Sends all the state that a client mirrors, as it needs on admission.
Task<> send_state_burst(SessionActor& session);

/// Keeps that mirror up to date.
class HostState final : public Feature {
 public:
  explicit HostState(SessionActor& session);

 private:
  template <class T, class F>
  void watch(const Broadcast<T>& channel, F handler) {
    session_.watch_in(Inbox::Lane::host_state, channel, std::move(handler));
  }

  void watch_switch(const Broadcast<>& channel, protocol::Resource resource);
  Task<> mirror_switch(protocol::Resource resource);
  Task<> mirror_permissions();

  SessionActor& session_;
};

}  // namespace velnor::server
