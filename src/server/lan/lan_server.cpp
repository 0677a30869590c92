#include "server/lan/lan_server.hpp"

#include "hub/devices/pairing.hpp"
#include "hub/identity.hpp"
#include "hub/network/network.hpp"
#include "net/server/static_files.hpp"
#include "server/lan/client_dir.hpp"
#include "server/lan/socket_transport.hpp"
#include "server/log.hpp"
#include "server/sessions.hpp"

namespace velnor::server {
namespace {

using protocol::PairRejectReason;

struct Health {
  std::string host_id;
  std::string host_name;
  std::uint32_t protocol_version = protocol::kProtocolVersion;
  std::string status = "ok";
  JSON_FIELDS(host_id, host_name, protocol_version, status)
};

struct PairBody {
  std::string code;
  std::string name;
  JSON_FIELDS(code, (name, defaulted))
};

struct DismissBody {
  std::string code;
  JSON_FIELDS(code)
};

struct PairFailure {
  PairRejectReason error{};
  std::string message;
  JSON_FIELDS(error, message)
};

std::string message_for(PairRejectReason reason) {
  switch (reason) {
    case PairRejectReason::invalid_code: return "That pairing code is not valid.";
    case PairRejectReason::expired_code: return "That pairing code has expired. Generate a new one.";
    case PairRejectReason::used_code: return "That pairing code has already been used.";
    case PairRejectReason::rate_limited: return "Too many attempts. Wait a moment and try again.";
  }
  std::unreachable();
}

net::Response health(const hub::Hub& hub, const net::Request&) {
  return net::json_response(200, Health{hub.identity().host_id(), hub.host_name()});
}

net::Response pair(const hub::Hub& hub, const net::Request& request) {
  const auto body = net::read_json_body<PairBody>(request);
  if (!body) return body.error();
  const auto grant = hub.pairing().pair(body->code, body->name);
  if (grant) return net::json_response(200, *grant);
  return net::json_response(grant.error() == PairRejectReason::rate_limited ? 429 : 400,
                            PairFailure{grant.error(), message_for(grant.error())});
}

net::Response dismiss_code(const hub::Hub& hub, const net::Request& request) {
  const auto body = net::read_json_body<DismissBody>(request);
  if (!body) return body.error();
  hub.pairing().invalidate_code(body->code);
  return {204};
}

Task<net::Answer> ws_handler(Sessions& sessions, net::Request request) {
  const auto tokens = request.query_values("resume");
  if (tokens.size() > 1) co_return net::text_response(400, "The query names more than one session to resume");
  const auto token = tokens.empty() ? std::nullopt : std::optional(tokens.front());
  co_return net::Upgrade(
      [&sessions, token, ip = request.local.ip](std::unique_ptr<net::WebSocket> socket, const Strand& strand) {
        sessions.handle_socket(socket_transport(std::move(socket), strand), strand, ip, token);
      });
}

net::Router build_router(Sessions& sessions, const fs::path& client_dir) {
  const Host& host = sessions.host();
  net::Router router;
  router.get("/ws", std::bind_front(ws_handler, std::ref(sessions)));
  router.get("/api/health", net::blocking(host.runtime, std::bind_front(health, host.hub)));
  router.post("/api/pair", net::blocking(host.runtime, std::bind_front(pair, host.hub)));
  router.post("/api/pair/dismiss", net::blocking(host.runtime, std::bind_front(dismiss_code, host.hub)));
  router.fallback(net::blocking(host.runtime, std::bind_front(net::serve_static, client_dir)));
  return router;
}

bool on_enabled_interface(const hub::Hub& hub, const net::Endpoint& local, const net::Endpoint& peer) {
  if (hub.network().is_interface_allowed(local.ip)) return true;
  kServerLog.debug("dropping connection on a disabled interface peer={}", peer.text());
  return false;
}

}  // namespace

LanServer::LanServer(Sessions& sessions, net::Listener listener, const fs::path& client_dir)
    : http_(sessions.host().runtime, std::move(listener), build_router(sessions, client_dir),
            std::bind_front(on_enabled_interface, sessions.host().hub)) {
  kServerLog.info("Velnor server listening on http://{}", http_.address().text());
  announce_client_dir(client_dir);
}

}  // namespace velnor::server
