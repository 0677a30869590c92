#pragma once

#include "app/core.hpp"
#include "cloud/account/account.hpp"
#include "cloud/relay/broker.hpp"
#include "cloud/update/updater.hpp"
#include "server/sessions.hpp"

namespace velnor::app {

/// The account, the relay client, feedback and updates. It must live until the runtime has shut down.
class Cloud {
 public:
  Cloud(Core& core, server::Sessions& sessions);

  /// From now on a peer that the relay announces is dropped, so the sessions may go.
  void stop_admitting() { admitting_.close(); }

 private:
  CallGate admitting_;
  cloud::Account account_;
  cloud::Updater updater_;
  cloud::BrokerHub broker_;
};

}  // namespace velnor::app
