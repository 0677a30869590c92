#pragma once

#include <memory>

#include "app/core.hpp"
#include "ax/snapshots.hpp"
#include "captures/store.hpp"
#include "mcp/control.hpp"
#include "mcp/feeds.hpp"
#include "recording/recordings.hpp"
#include "shots/flow.hpp"
#include "terminal/registry.hpp"

namespace velnor::app {

/// Local agents: the capture feeds and the loopback server that agents sign in to and call tools on.
class Agents {
 public:
  /// A server that can't start leaves the rest of the program running, as agents are not its only use.
  static std::unique_ptr<Agents> start(Core& core, terminal::Registry& terminals,
                                       const captures::CaptureStore& captures, ax::Snapshots& trees,
                                       const shots::Shots& shots, recording::Recordings& recordings);

  watch::WatchHub& watchers() { return watchers_; }
  poll::PollHub& polls() { return polls_; }

 private:
  explicit Agents(Core& core);

  watch::WatchHub watchers_;
  poll::PollHub polls_;
  watch::Followers followers_;
  std::unique_ptr<mcp::ControlServer> control_;
  Subscription roster_;
};

}  // namespace velnor::app
