#include "app/agents.hpp"

#include <fmt/ranges.h>

#include "app/log.hpp"
#include "commands/mcp.hpp"
#include "hub/events.hpp"
#include "mcp/agents/skill.hpp"
#include "mcp/connection.hpp"
#include "mcp/tools/accessibility.hpp"
#include "mcp/tools/clients.hpp"
#include "mcp/tools/cloud.hpp"
#include "mcp/tools/media.hpp"
#include "mcp/tools/terminal.hpp"

namespace velnor::app {
namespace {

constexpr logging::Logger kMcpLog{"velnor::mcp"};

std::uint16_t control_port(const Core& core) {
  if (!core.listener || core.hub.port() == 0xFFFF) return mcp::kDefaultControlPort;
  return static_cast<std::uint16_t>(core.hub.port() + 1);
}

}  // namespace

Agents::Agents(Core& core)
    : watchers_(core.hub.clock()),
      polls_(core.hub.clock()),
      followers_(watchers_, polls_),
      roster_(core.hub.ports().watchers.connect(followers_)) {
  const hub::Hub hub = core.hub;
  watchers_.set_on_change([hub] { hub.events().emit("watchers:changed"); });
  polls_.set_on_change([hub] { hub.events().emit("watchers:changed"); });
}

std::unique_ptr<Agents> Agents::start(Core& core, terminal::Registry& terminals, const captures::CaptureStore& captures,
                                      ax::Snapshots& trees, const shots::Shots& shots,
                                      recording::Recordings& recordings) {
  std::unique_ptr<Agents> agents(new Agents(core));
  commands::add_mcp_commands(core.commands, core.hub, agents->watchers_, agents->polls_);
  const fs::path connection_file = mcp::connection_path(core.folders.data);
  commands::add_agent_setup_commands(core.commands, connection_file);
  for (const auto& target : skill::refresh_stale()) kMcpLog.info("updated the Velnor skill for {}", target);

  mcp::Toolbox tools;
  mcp::add_screenshot_tools(tools, core.hub, shots, captures);
  mcp::add_accessibility_tools(tools, core.hub, trees);
  mcp::add_client_tools(tools, core.hub);
  mcp::add_terminal_tools(tools, terminals);
  mcp::add_recording_tools(tools, core.hub, recordings, captures);
  mcp::add_cloud_tools(tools, core.hub, captures);
  auto control = mcp::ControlServer::start(core.runtime, core.hub, agents->watchers_, agents->polls_, std::move(tools),
                                           mcp::connection_path(core.folders.data), control_port(core));
  if (control) {
    agents->control_ = *std::move(control);
  } else {
    kMcpLog.error("MCP control server stopped: {}", control.error());
  }
  return agents;
}

}  // namespace velnor::app
