#include "server/session/guards.hpp"

namespace velnor::server {
namespace {

using namespace protocol::client;

template <class... Messages>
bool is_one_of(const protocol::ClientMessage& message) {
  return (std::holds_alternative<Messages>(message) || ...);
}

template <class... Messages>
const std::string* source_id_of(const protocol::ClientMessage& message) {
  const std::string* found = nullptr;
  ((found = std::holds_alternative<Messages>(message) ? &std::get<Messages>(message).source_id : found), ...);
  return found;
}

}  // namespace

bool acts_before_auth(const protocol::ClientMessage& message, bool is_relay) {
  return is_one_of<Ping, Auth, VerifyHost, PairRequest>(message) ||
         (is_relay && is_one_of<WebrtcAnswer, WebrtcIce>(message));
}

const std::string* guarded_source(const protocol::ClientMessage& message) {
  if (const auto* sync = std::get_if<DrawSync>(&message)) return &sync->source;
  return source_id_of<RequestAxTree, RequestAxAction, RequestAxMenu, CloseAxMenu, RequestAttachTargets, AttachBindings,
                      SetSavedAreas>(message);
}

}  // namespace velnor::server
