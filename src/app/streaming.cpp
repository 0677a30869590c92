#include "app/streaming.hpp"

#include "commands/camera.hpp"
#include "server/features/media/media_feature.hpp"

namespace velnor::app {

Streaming::Streaming(Core& core, Clock& clock) : camera_(clock) {
  core.features.push_back(server::feature<server::MediaFeature>(audio_, camera_));
  commands::add_camera_commands(core.commands, camera_);
}

}  // namespace velnor::app
