#include "mcp/control.hpp"

#include <fmt/format.h>

#include <variant>

#include "base/async/task.hpp"
#include "base/logging.hpp"
#include "base/text.hpp"
#include "hub/agents/oauth.hpp"
#include "hub/channels.hpp"
#include "hub/principal.hpp"
#include "mcp/connection.hpp"
#include "mcp/guard.hpp"

namespace velnor::mcp {
namespace {

constexpr logging::Logger kLog{"velnor::mcp"};
constexpr Duration kHeartbeat = 15s;
constexpr Duration kLongestPoll = 30s;
/// How often a wait for the operator looks again, besides at each answer that Settings gives.
constexpr Duration kLookAgain = 100ms;

using Handler = net::Router::Handler;
using Blocking = std::function<net::Response(const net::Request&)>;
using Signed = std::function<net::Response(const net::Request&, const std::string& client_id)>;

Handler guarded(std::uint16_t port, Handler handler) {
  return [port, handler = std::move(handler)](net::Request request) -> Task<net::Answer> {
    if (auto refusal = refuse_foreign(request, port)) co_return *std::move(refusal);
    co_return co_await handler(std::move(request));
  };
}

/// With the bearer check first.
Blocking signed_in(const std::shared_ptr<McpState>& state, Signed handler) {
  return [state, handler = std::move(handler)](const net::Request& request) {
    auto client_id = state->authorization.bearer(request);
    return client_id ? handler(request, *client_id) : std::move(client_id).error();
  };
}

std::string name_of_feed(const McpState& state, const net::Request& request, const std::string& client_id) {
  const auto names = request.query_values("name");
  std::string name = names.empty() ? "" : hub::sanitize_name(names.front());
  if (!name.empty()) return name;
  const auto app = state.hub.oauth().oauth_client(client_id);
  return app ? app->client_name : "Agent";
}

Task<net::Answer> watch(Runtime& runtime, std::shared_ptr<McpState> state, net::Request request) {
  auto client_id = co_await run_blocking(runtime, [state, request] { return state->authorization.bearer(request); });
  if (!client_id) co_return std::move(client_id).error();
  const std::string name =
      co_await run_blocking(runtime, [state, request, id = *client_id] { return name_of_feed(*state, request, id); });
  const auto connected = state->watchers.connect(name);
  kLog.info("watcher connected id={} name={}", connected.id, name);

  // Ends the watcher when the answer is gone, whichever way it ended.
  const auto leaving =
      std::shared_ptr<void>(nullptr, [state, id = connected.id](void*) { state->watchers.disconnect(id); });
  auto first = std::make_shared<bool>(true);
  co_return net::Streamed{.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}},
                          .next = [state, leaving, first, lines = connected.lines,
                                   id = connected.id]() -> Task<std::optional<std::string>> {
                            if (std::exchange(*first, false)) co_return fmt::format("WATCHING id={}\n", id);
                            auto line = co_await with_timeout(state->hub.clock(), kHeartbeat, lines.pop());
                            if (!line) co_return "\n";
                            if (!*line) co_return std::nullopt;
                            co_return **line + "\n";
                          }};
}

/// The consent page's post: asks the operator, waits for the answer holding no thread, and sends the browser back.
Task<net::Answer> consent(Runtime& runtime, std::shared_ptr<McpState> state, net::Request request) {
  const Notify answered;
  auto begun = co_await run_blocking(runtime, [state, request, answered] {
    return state->authorization.begin_consent(request, [answered] { answered.notify(); });
  });
  if (auto* page = std::get_if<net::Response>(&begun)) co_return std::move(*page);
  auto waiting = std::get<Authorization::Waiting>(std::move(begun));
  std::optional<bool> allowed;
  while (!(allowed = state->authorization.consent_answer(waiting))) {
    co_await with_timeout(state->hub.clock(), kLookAgain, answered.wait());
  }
  co_return co_await run_blocking(runtime, [state, waiting = std::move(waiting), allowed = *allowed]() mutable {
    return state->authorization.finish_consent(std::move(waiting), allowed);
  });
}

/// A JSON-RPC message at `/mcp`. A tool call that needs the operator's answer waits for it holding no thread.
Task<net::Answer> post_message(Runtime& runtime, std::shared_ptr<McpState> state, net::Request request) {
  auto begun = co_await run_blocking(runtime, [state, request]() -> McpServer::Answer {
    auto client_id = state->authorization.bearer(request);
    if (!client_id) return std::move(client_id).error();
    return state->server.post(request, *client_id);
  });
  if (auto* answer = std::get_if<net::Response>(&begun)) co_return std::move(*answer);
  auto waiting = std::get<McpServer::Waiting>(std::move(begun));
  // An answer given before this subscription is found by the first look.
  const Notify answered;
  auto answers = state->hub.channels().permission_answers.subscribe([answered] { answered.notify(); });
  std::optional<bool> allowed;
  const auto look = [state, waiting] { return state->server.permission_answer(waiting); };
  while (!(allowed = co_await run_blocking(runtime, look))) {
    answers.drain();
    co_await with_timeout(state->hub.clock(), kLookAgain, answered.wait());
  }
  co_return co_await run_blocking(runtime, [state, waiting = std::move(waiting), allowed = *allowed]() mutable {
    return state->server.finish_call(std::move(waiting), allowed);
  });
}

struct PollAnswer {
  std::string session;
  std::vector<std::string> lines;
  JSON_FIELDS(session, lines)
};

/// A poll session's ask, which may wait for lines.
struct Asked {
  std::string session;
  Duration wait;
};

/// Creates a session, or reads what a session asks; the request has passed the bearer check.
std::variant<net::Response, Asked> read_poll(McpState& state, const net::Request& request,
                                             const std::string& client_id) {
  const auto sessions = request.query_values("session");
  if (sessions.empty()) {
    const std::string name = name_of_feed(state, request, client_id);
    const std::string id = state.polls.create(name);
    kLog.info("poll session created name={}", name);
    return net::json_response(200, PollAnswer{id, {}});
  }
  const auto waits = request.query_values("wait");
  const auto seconds = waits.empty() ? std::optional<int>(25) : text::parse_number<int>(waits.front());
  if (!seconds || *seconds < 0) return net::text_response(400, "wait is a number of seconds");
  return Asked{sessions.front(), std::min<Duration>(std::chrono::seconds(*seconds), kLongestPoll)};
}

/// What the agent of a session that can't be read hears, so that it can tell its user why it ends.
net::Response gone(poll::Gone why) {
  if (why == poll::Gone::stopped_by_operator)
    return net::text_response(410, "Velnor's operator stopped this poll session");
  return net::text_response(404, "No such poll session; start a new one");
}

/// A long poll: answers what has queued, waiting for a first line holding no thread.
Task<net::Answer> poll(Runtime& runtime, std::shared_ptr<McpState> state, net::Request request) {
  auto begun = co_await run_blocking(runtime, [state, request]() -> std::variant<net::Response, Asked> {
    auto client_id = state->authorization.bearer(request);
    if (!client_id) return std::move(client_id).error();
    return read_poll(*state, request, *client_id);
  });
  if (auto* answer = std::get_if<net::Response>(&begun)) co_return std::move(*answer);
  const auto [session, wait] = std::get<Asked>(std::move(begun));
  // A line queued before this subscription is found by the first look.
  const Notify arrived;
  const auto arrivals = state->polls.on_arrival([arrived] { arrived.notify(); });
  Clock& clock = state->hub.clock();
  const Instant deadline = clock.now() + wait;
  while (true) {
    auto lines = state->polls.take(session);
    if (!lines) co_return gone(lines.error());
    const Instant now = clock.now();
    if (!lines->empty() || now >= deadline || state->polls.closed()) {
      co_return net::json_response(200, PollAnswer{session, *std::move(lines)});
    }
    co_await with_timeout(clock, deadline - now, arrived.wait());
  }
}

net::Response stop_poll(McpState& state, const net::Request& request) {
  const auto sessions = request.query_values("session");
  if (sessions.empty() || !state.polls.stop(sessions.front())) return net::text_response(404, "No such poll session");
  return {204};
}

}  // namespace

net::Router control_router(Runtime& runtime, std::shared_ptr<McpState> state, std::uint16_t port) {
  net::Router router;
  const auto add = [&](auto route, std::string path, Handler handler) {
    (router.*route)(std::move(path), guarded(port, std::move(handler)));
  };
  const auto open = [&](Blocking handler) { return net::blocking(runtime, std::move(handler)); };
  const auto closed = [&](Signed handler) { return open(signed_in(state, std::move(handler))); };
  // Each handler holds the state, so that one still waiting for the operator when the server stops finds it.
  const auto auth = [&](net::Response (Authorization::*answer)(const net::Request&)) {
    return open([state, answer](const net::Request& r) { return (state->authorization.*answer)(r); });
  };
  const auto metadata = [&](net::Response (Authorization::*answer)() const) {
    return open([state, answer](const net::Request&) { return (state->authorization.*answer)(); });
  };

  add(&net::Router::get, "/.well-known/oauth-authorization-server", metadata(&Authorization::server_metadata));
  for (std::string path : {"/.well-known/oauth-protected-resource", "/.well-known/oauth-protected-resource/mcp"}) {
    add(&net::Router::get, path, metadata(&Authorization::resource_metadata));
  }
  add(&net::Router::post, "/register", auth(&Authorization::register_client));
  add(&net::Router::get, "/authorize", auth(&Authorization::authorize));
  add(&net::Router::post, "/authorize",
      [&runtime, state](net::Request request) { return consent(runtime, state, std::move(request)); });
  add(&net::Router::post, "/token", auth(&Authorization::token));

  add(&net::Router::post, "/mcp",
      [&runtime, state](net::Request request) { return post_message(runtime, state, std::move(request)); });
  add(&net::Router::del, "/mcp",
      closed([state](const net::Request& r, const std::string& id) { return state->server.remove(r, id); }));

  add(&net::Router::get, "/watch",
      [&runtime, state](net::Request request) { return watch(runtime, state, std::move(request)); });
  add(&net::Router::get, "/poll",
      [&runtime, state](net::Request request) { return poll(runtime, state, std::move(request)); });
  add(&net::Router::del, "/poll",
      closed([state](const net::Request& r, const std::string&) { return stop_poll(*state, r); }));

  router.fallback(guarded(port, [](net::Request) -> Task<net::Answer> { co_return net::Response{404}; }));
  return router;
}

ControlServer::~ControlServer() {
  state_->authorization.stop();
  state_->server.stop();
  state_->polls.close();
  http_.reset();
}

Result<std::unique_ptr<ControlServer>> ControlServer::start(Runtime& runtime, hub::Hub hub, watch::WatchHub& watchers,
                                                            poll::PollHub& polls, Toolbox tools,
                                                            const fs::path& connection_file, std::uint16_t port) {
  auto listener = net::Listener::bind({"127.0.0.1", port});
  if (!listener) {
    kLog.warn("MCP port {} unavailable ({}); binding an ephemeral loopback port instead", port, listener.error());
    listener = net::Listener::bind({"127.0.0.1", 0});
  }
  if (!listener) return fail("binding the loopback address: {}", listener.error());
  const std::uint16_t bound = listener->address().port;
  const std::string url = fmt::format("http://127.0.0.1:{}", bound);
  TRY(write_connection(connection_file, url), "writing {}", connection_file);

  auto state = std::make_shared<McpState>(hub, watchers, polls, url, std::move(tools));
  auto http = std::make_unique<net::HttpServer>(runtime, *std::move(listener), control_router(runtime, state, bound));
  kLog.info("Velnor MCP server on {}/mcp (loopback only, OAuth)", url);
  return std::unique_ptr<ControlServer>(new ControlServer(std::move(state), std::move(http)));
}

}  // namespace velnor::mcp
