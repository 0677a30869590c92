#pragma once

#include "capture/screen_services.hpp"
#include "hub/settings/switches.hpp"
#include "hub/support/test_hub.hpp"
#include "platform/linux/screen_services.hpp"
#include "support/manual_clock.hpp"

namespace velnor::testing {

/// A real hub and the real desktop, with virtual monitors allowed. Time stands still.
class ServicesFixture : public ::testing::Test {
 protected:
  ServicesFixture() {
    restart();
    must(hub_.switches().set_virtual_monitor_enabled(true));
  }

  void restart(platform::ScreenSystem system = must(platform::open_screen_system())) {
    services_.reset();
    services_.emplace(hub_, std::move(system));
  }

  capture::Sources& sources() { return services_->sources(); }
  capture::VirtualMonitors& monitors() { return services_->virtual_monitors(); }

  /// The id of a new client, which stays connected.
  std::string admit() {
    const hub::AuthRequest client = trusted_device(hub_);
    connections_.push_back(connect_client(hub_, client));
    return client.client_id;
  }

  auto create_monitor(const std::string& client, const capture::VirtualMonitorRequest& request = {640, 480}) {
    return monitors().create_virtual_monitor(client, "Tablet", request);
  }

  ManualClock clock_;
  TestHub hub_{clock_};
  std::optional<capture::ScreenServices> services_;
  std::vector<hub::Connection> connections_;
};

}  // namespace velnor::testing
