#include "app/streaming.hpp"

#include "commands/camera_inflow.hpp"
#include "server/features/media/media_feature.hpp"

namespace velnor::app {

Streaming::Streaming(Core& core, Clock& clock, VirtualCamera& virtual_camera)
    : camera_(clock, virtual_camera.feeder_present()
                         ? webrtc::CameraInflow::FeedLookup([&virtual_camera] { return virtual_camera.feed(); })
                         : webrtc::CameraInflow::FeedLookup()) {
  core.features.push_back(server::feature<server::MediaFeature>(audio_, camera_));
  commands::add_camera_inflow_commands(core.commands, camera_);
}

}  // namespace velnor::app
