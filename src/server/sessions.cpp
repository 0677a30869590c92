#include "server/sessions.hpp"

#include "server/log.hpp"
#include "server/session/actor.hpp"

namespace velnor::server {

Sessions::Sessions(Host host, std::vector<FeatureFactory> features)
    : host_(std::move(host)), features_(std::move(features)) {}

Sessions::~Sessions() {
  closing_.request_stop();
  tasks_.join();
}

void Sessions::handle_socket(std::unique_ptr<Transport> transport, const Strand& strand, std::string local_ip,
                             const std::optional<std::string>& resume_token) {
  if (resume_token) {
    if (parked_.hand_over(*resume_token, transport)) return;
    kServerLog.debug("resume token not found; starting a fresh session");
  }
  tasks_.spawn(strand, run_session({.local_ip = std::move(local_ip)}, std::move(transport)));
}

void Sessions::run_broker_session(std::unique_ptr<Transport> transport, protocol::IceServers ice) {
  tasks_.spawn(make_strand(host_.runtime), run_session({.ice = std::move(ice)}, std::move(transport)));
}

Task<> Sessions::run_session(Route route, std::unique_ptr<Transport> transport) {
  SessionActor session({host_, features_, parked_, closing_.get_token()}, std::move(route), std::move(transport));
  co_await session.run();
}

}  // namespace velnor::server
