#include "app/cloud.hpp"

#include "base/version.hpp"
#include "commands/cloud.hpp"
#include "platform/desktop_services.hpp"

namespace velnor::app {

Cloud::Cloud(Core& core, server::Sessions& sessions)
    : account_(core.hub, core.runtime, platform::open_url),
      updater_(core.runtime, core.hub.clock(), cloud::UpdateSource::built_in(), std::string(version()),
               core.lifecycle.program()),
      broker_(core.hub, core.runtime, std::string(version()),
              [this, &sessions](std::unique_ptr<server::Transport> transport, protocol::IceServers ice) {
                admitting_.call([&] { sessions.run_broker_session(std::move(transport), std::move(ice)); });
              }) {
  commands::add_account_commands(core.commands, core.runtime, account_);
  commands::add_relay_commands(core.commands, core.hub.relay(), broker_);
  commands::add_feedback_commands(core.commands, core.runtime, core.hub);
  commands::add_update_commands(core.commands, core.runtime, updater_, core.lifecycle);
}

}  // namespace velnor::app
