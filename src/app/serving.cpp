#include "app/serving.hpp"

#include "server/lan/client_dir.hpp"

namespace velnor::app {

Serving::Serving(Core& core, capture::ScreenServices& screen)
    : sessions_({core.runtime, core.hub, screen.sources(), screen.geometry()}, std::move(core.features)) {
  if (!core.listener) return;
  const fs::path resources = core.lifecycle.program().parent_path();
  lan_.emplace(sessions_, *std::exchange(core.listener, std::nullopt), server::client_dir(resources));
}

}  // namespace velnor::app
