#include "app/core.hpp"

#include "app/log.hpp"
#include "base/async/task.hpp"
#include "base/env.hpp"
#include "commands/agents.hpp"
#include "commands/devices.hpp"
#include "commands/permissions.hpp"
#include "commands/preferences.hpp"
#include "commands/reachability.hpp"
#include "hub/focus.hpp"
#include "hub/identity.hpp"
#include "hub/revocation.hpp"
#include "hub/settings/settings.hpp"
#include "server/lan/ports.hpp"
#include "store/store.hpp"

namespace velnor::app {
namespace {

using server::ports::kDefaultBase;

struct SessionPort {
  std::optional<net::Listener> listener;
  std::uint16_t number = kDefaultBase;
  commands::PortStatus status;
};

/// Without a port the program still runs, so that Settings can say what is wrong.
SessionPort bind_session_port() {
  auto listener = server::ports::resolve_session();
  if (!listener) {
    kLog.error("could not bind a session port: {}", listener.error().text());
    return {.status = commands::PortUnavailable{kDefaultBase, listener.error().tried_blocks}};
  }
  const std::uint16_t number = listener->address().port;
  if (number == kDefaultBase) return {*std::move(listener), number, commands::PortOk{}};
  kLog.warn("session port {} in use; bound {} instead", kDefaultBase, number);
  return {*std::move(listener), number, commands::PortBumped{number, kDefaultBase}};
}

Task<> reap_agent_sessions(hub::Hub hub) {
  for (;;) {
    if (const std::size_t reaped = hub.revocation().reap_agent_sessions()) {
      kLog.info("reaped {} idle MCP session(s)", reaped);
    }
    co_await sleep_for(hub.clock(), 60s);
  }
}

void add_commands(Core& core, const commands::PortStatus& port_status) {
  commands::add_preference_commands(core.commands, core.hub);
  commands::add_lifecycle_commands(core.commands, core.hub, core.lifecycle, core.folders);
  commands::add_reachability_commands(core.commands, core.hub, port_status);
  commands::add_device_commands(core.commands, core.hub);
  commands::add_permission_commands(core.commands, core.hub);
  commands::add_agent_commands(core.commands, core.hub);
}

}  // namespace

std::string default_host_name() {
  const std::string user = env::utf8("USER").value_or(env::utf8("USERNAME").value_or(""));
  return user.empty() ? "Velnor Host" : fmt::format("{}'s computer", user);
}

Result<std::unique_ptr<Core>> Core::start(Clock& clock, Runtime& runtime, shell::Lifecycle& lifecycle,
                                          const fs::path& log_dir) {
  const fs::path data_dir = TRY(env::data_dir(), "finding the data folder");
  TRY(fsutil::ensure_dir(data_dir, fsutil::Access::owner_only), "creating the data folder");
  kLog.info("app directories ready data_dir={} log_dir={}", data_dir, log_dir);
  auto identity = TRY(hub::Identity::load_or_create(data_dir), "loading the host identity");
  auto store = TRY(store::Store::open(data_dir / "store.sqlite", clock), "opening the store");
  SessionPort port = bind_session_port();

  const hub::Hub hub(std::move(identity), default_host_name(), port.number, std::move(store), clock);
  if (!env::get("VELNOR_LOG")) commands::apply_log_level(hub.settings().log_level());
  kLog.warn_if_failed(hub.settings().adopt_capture_reading_default(), "could not adopt the capture-reading default");
  hub.focus().start_focus_watcher();
  spawn(make_strand(runtime), reap_agent_sessions(hub));

  auto core = std::make_unique<Core>(Core{runtime, lifecycle, {data_dir, log_dir}, hub, std::move(port.listener)});
  add_commands(*core, port.status);
  return core;
}

}  // namespace velnor::app
