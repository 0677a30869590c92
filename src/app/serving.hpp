#pragma once

#include "app/core.hpp"
#include "capture/screen_services.hpp"
#include "server/lan/lan_server.hpp"
#include "server/sessions.hpp"

namespace velnor::app {

/// The clients' sessions, and the LAN server if there is a port for it. It takes the core's listener and features, so
/// every topic that adds a feature starts before it.
class Serving {
 public:
  Serving(Core& core, capture::ScreenServices& screen);

  server::Sessions& sessions() { return sessions_; }

 private:
  server::Sessions sessions_;
  std::optional<server::LanServer> lan_;
};

}  // namespace velnor::app
