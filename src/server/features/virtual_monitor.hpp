#pragma once

#include "server/feature.hpp"

namespace velnor::capture {
class VirtualMonitors;
}

namespace velnor::server {

/// Gives the client a virtual monitor when it asks for one, and takes it away when the client has left.
class VirtualMonitorFeature final : public Feature {
 public:
  VirtualMonitorFeature(Session& session, capture::VirtualMonitors& monitors);

  Task<> release(std::string client_id, bool last_session) override;

 private:
  Task<> create(protocol::client::CreateVirtualMonitor request);

  Session& session_;
  capture::VirtualMonitors& monitors_;
};

}  // namespace velnor::server
