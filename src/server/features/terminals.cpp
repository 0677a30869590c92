#include "server/features/terminals.hpp"

#include "base/base64.hpp"
#include "base/ranges.hpp"
#include "hub/permissions/permissions.hpp"
#include "server/log.hpp"
#include "terminal/registry.hpp"

namespace velnor::server {
namespace {

using namespace protocol::client;
using protocol::Channel;
using protocol::Resource;
using protocol::TmuxSession;
using protocol::host::TerminalExit;
using terminal::TerminalSize;

constexpr Duration kTmuxListPeriod = 5s;

TerminalSize size_of(const auto& request) { return TerminalSize{request.cols, request.rows}.at_least_one(); }

}  // namespace

TerminalsFeature::TerminalsFeature(Session& session, terminal::Registry& registry)
    : session_(session),
      registry_(registry),
      tmux_ticker_(session.every(kTmuxListPeriod, [this] { list_tmux_sessions(); })) {
  session.on<TerminalOpen>([this](TerminalOpen request) { return open(std::move(request)); });
  session.on<TerminalAttach>([this](TerminalAttach request) { return attach(std::move(request)); });
  session.on<TerminalData>([this](const TerminalData& request) { write(request); });
  session.on<TerminalResize>([this](const TerminalResize& request) { resize(request); });
  session.on<TerminalClose>([this](TerminalClose request) { return close(std::move(request)); });
  session.on<TerminalDetach>([this](TerminalDetach request) { return detach(std::move(request)); });
  session.on<TerminalHello>([this](TerminalHello) { return announce_terminals(false); });
}

Task<> TerminalsFeature::admitted() {
  tmux_ticker_.start();
  co_return;
}

Task<> TerminalsFeature::peer_started() { return announce_terminals(true); }

Task<> TerminalsFeature::switch_changed(Resource resource) {
  if (resource == Resource::terminal) co_await send_terminal_sessions();
}

Task<> TerminalsFeature::permissions_changed() {
  if (!may_ask()) co_await session_.offload([this] { registry_.close_terminals_for(*session_.client_id()); });
}

Task<> TerminalsFeature::release(std::string client_id, bool last_session) {
  tmux_ticker_.stop();
  tmux_sent_.reset();
  pumps_.clear();
  if (last_session) co_await session_.offload([&] { registry_.orphan_terminals_for(client_id); });
}

// The client's messages.

Task<> TerminalsFeature::open(TerminalOpen request) {
  if (!session_.permits_about(Resource::terminal)) co_return;
  const TerminalSize size = size_of(request);
  auto adopted = registry_.adopt_terminal(key_of(request.tab_id));
  if (!adopted) co_return co_await open_shell(request.tab_id, size, std::nullopt);

  terminal::Terminal& terminal = *adopted->open.terminal;
  start_pump(request.tab_id, std::move(adopted->open));
  if (const auto resized = terminal.resize(size); !resized) {
    kServerLog.debug("terminal resize on {} failed: {}", adopted->was_detached ? "adopt" : "resync", resized.error());
  }
  send_opened(request.tab_id, size);
  send_replay(request.tab_id, terminal);
  if (adopted->was_detached) co_await send_terminal_sessions();
}

Task<> TerminalsFeature::attach(TerminalAttach request) {
  // A client that is refused doesn't learn which sessions there are.
  if (!may_ask()) co_return;
  const auto sessions = co_await session_.offload([this] { return registry_.joinable_tmux_sessions(); });
  if (!contains(sessions, request.session, &TmuxSession::name)) {
    kServerLog.info("attach refused: no such tmux session");
    send(TerminalExit{request.tab_id, std::nullopt, "That tmux session is no longer running."});
  } else if (session_.permits_about(Resource::terminal,
                                    fmt::format("attach to tmux session \"{}\"", request.session))) {
    co_await open_shell(request.tab_id, size_of(request), request.session);
  }
}

Task<> TerminalsFeature::open_shell(std::string tab_id, TerminalSize size, std::optional<std::string> join) {
  auto opened = co_await session_.offload([&] { return registry_.open_shell(key_of(tab_id), size, join); });
  if (!opened) {
    kServerLog.info("{} refused: {}", join ? "attach" : "terminal", opened.error());
    co_return send(TerminalExit{tab_id, std::nullopt, opened.error().text()});
  }
  start_pump(tab_id, *std::move(opened));
  send_opened(tab_id, size);
}

void TerminalsFeature::write(const TerminalData& request) {
  const auto terminal = permitted_terminal(request.tab_id);
  if (!terminal) return;
  const auto bytes = base64::decode(request.data);
  if (!bytes) return kServerLog.debug("ignoring malformed terminal data");
  if (const auto written = terminal->write(*bytes); !written) {
    kServerLog.debug("terminal write failed: {}", written.error());
  }
}

void TerminalsFeature::resize(const TerminalResize& request) {
  const auto terminal = permitted_terminal(request.tab_id);
  if (!terminal) return;
  if (const auto resized = terminal->resize(size_of(request)); !resized) {
    kServerLog.debug("terminal resize failed: {}", resized.error());
  }
}

Task<> TerminalsFeature::close(TerminalClose request) {
  const terminal::TerminalKey key = key_of(request.tab_id);
  if (!registry_.terminal(key)) co_return send(TerminalExit{request.tab_id, std::nullopt, std::nullopt});
  if (!request.force) {
    const auto job = co_await session_.offload([&] { return registry_.busy(key); });
    if (job) co_return send(protocol::host::TerminalBusy{request.tab_id, *job});
  }
  co_await session_.offload([&] { registry_.close_terminal(key); });
}

Task<> TerminalsFeature::detach(TerminalDetach request) {
  pumps_.erase(request.tab_id);
  if (registry_.detach_terminal(key_of(request.tab_id))) co_await send_terminal_sessions();
}

// Output. Each pump has one turn waiting at most, and takes one event in a turn.

void TerminalsFeature::start_pump(const std::string& tab_id, terminal::OpenTerminal open) {
  await_output(pumps_[tab_id] = std::make_shared<Pump>(tab_id, std::move(open)));
}

void TerminalsFeature::await_output(const std::shared_ptr<Pump>& pump) {
  pump->open.output.when_ready([this, mailer = session_.mailer(), weak = std::weak_ptr(pump)] {
    mailer.post([this, weak] { return forward_output(weak); });
  });
}

Task<> TerminalsFeature::forward_output(std::weak_ptr<Pump> weak) {
  const auto pump = weak.lock();
  if (!pump) co_return;
  if (session_.congested(Channel::term)) {
    co_return session_.when_clear(Channel::term, [this, weak] { return forward_output(weak); });
  }

  const auto event = pump->open.output.try_recv();
  if (!event) co_return await_output(pump);
  if (const auto* output = std::get_if<terminal::Output>(&*event)) {
    send(protocol::host::TerminalOutput{pump->tab_id, base64::encode(output->bytes)});
    co_return await_output(pump);
  }
  pumps_.erase(pump->tab_id);
  if (const auto* exit = std::get_if<terminal::Exit>(&*event)) {
    co_await session_.offload([&] { registry_.close_terminal(key_of(pump->tab_id), *pump->open.terminal); });
    send(TerminalExit{pump->tab_id, exit->code, std::nullopt});
  }
}

// Announcements.

Task<> TerminalsFeature::announce_terminals(bool with_replay) {
  for (const auto& [tab_id, terminal] : registry_.attached_terminals(*session_.client_id())) {
    send_opened(tab_id, terminal->size());
    if (with_replay) send_replay(tab_id, *terminal);
  }
  co_await send_terminal_sessions();
}

void TerminalsFeature::send_opened(const std::string& tab_id, TerminalSize size) {
  send(protocol::host::TerminalOpened{tab_id, size.cols, size.rows});
}

void TerminalsFeature::send_replay(const std::string& tab_id, terminal::Terminal& terminal) {
  const auto pump = pumps_.find(tab_id);
  const std::string replay = pump == pumps_.end() ? terminal.scrollback() : pump->second->open.output.take_replay();
  if (!replay.empty()) send(protocol::host::TerminalOutput{tab_id, base64::encode(replay), true});
}

Task<> TerminalsFeature::send_terminal_sessions() {
  protocol::host::TerminalSessions message;
  const auto rows =
      co_await session_.offload([this] { return registry_.detached_terminals_for(*session_.client_id()); });
  for (const terminal::TerminalInfo& row : rows) {
    message.sessions.push_back({row.tab_id, std::string(name_of(row.attachment)), row.busy, row.opened_at});
  }
  send(message);
}

/// Not awaited: the pen would stall each time that tmux is asked.
void TerminalsFeature::list_tmux_sessions() {
  if (!may_ask()) return send_tmux_sessions({});
  if (std::exchange(listing_tmux_, true)) return;
  session_.host().runtime.post_blocking([this, &registry = registry_, mailer = session_.mailer()] {
    mailer.post([this, sessions = registry.joinable_tmux_sessions()] {
      listing_tmux_ = false;
      send_tmux_sessions(may_ask() ? sessions : std::vector<TmuxSession>{});
    });
  });
}

void TerminalsFeature::send_tmux_sessions(std::vector<TmuxSession> sessions) {
  if (!session_.client_id() || sessions == tmux_sent_) return;
  tmux_sent_ = sessions;
  send(protocol::host::TerminalTmux{std::move(sessions)});
}

terminal::TerminalKey TerminalsFeature::key_of(const std::string& tab_id) const {
  return {*session_.client_id(), tab_id};
}

std::shared_ptr<terminal::Terminal> TerminalsFeature::permitted_terminal(const std::string& tab_id) const {
  return session_.permits_quiet(Resource::terminal) ? registry_.terminal(key_of(tab_id)) : nullptr;
}

bool TerminalsFeature::may_ask() const {
  const auto& client_id = session_.client_id();
  return client_id &&
         hub::is_obtainable(session_.hub().permissions().resolve_permission(*client_id, Resource::terminal));
}

}  // namespace velnor::server
