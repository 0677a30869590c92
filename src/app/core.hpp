#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "base/async/runtime.hpp"
#include "commands/lifecycle.hpp"
#include "commands/table.hpp"
#include "hub/hub.hpp"
#include "net/server/listener.hpp"
#include "server/feature.hpp"

namespace velnor::app {

/// Such as "ada's computer".
std::string default_host_name();

/// What every other topic builds on: the folders, the store, the session port and the hub.
struct Core {
  static Result<std::unique_ptr<Core>> start(Clock& clock, Runtime& runtime, shell::Lifecycle& lifecycle,
                                             const fs::path& log_dir);

  Runtime& runtime;
  shell::Lifecycle& lifecycle;
  commands::Folders folders;
  hub::Hub hub;
  /// Bound early, as the hub needs to know the port. The server takes it when all is ready.
  std::optional<net::Listener> listener;

  /// Each topic adds what the pages may call, and what every client session gets.
  commands::Table commands = {};
  std::vector<server::FeatureFactory> features = {};
};

}  // namespace velnor::app
