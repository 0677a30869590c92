#include "app/virtual_camera.hpp"

#include "base/env.hpp"
#include "base/thread.hpp"
#include "commands/camera.hpp"
#include "hub/settings/settings.hpp"

namespace velnor::app {
namespace {

/// The first look waits until the start's own work is done: the probe connects to the sound server, which is no part of
/// starting up.
constexpr Duration kFirstLookDelay = 1s;

camera_ext::Programs installed_programs() {
  const auto program = env::executable();
  return camera_ext::Programs::beside(program ? *program : fs::path());
}

}  // namespace

VirtualCamera::VirtualCamera(Core& core, const Clock& clock)
    : state_(clock, installed_programs()),
      feeder_present_(state_.snapshot().feeder_present),
      activation_(core.hub, state_, core.folders.logs) {
  commands::add_camera_commands(core.commands, core.runtime, core.hub.events(), state_, activation_);
  first_look_ = start_thread("camera-ext-look", [this, &hub = core.hub](std::stop_token stop) {
    if (!sleep_unless_stopped(stop, kFirstLookDelay)) return;
    camera_ext::refresh(hub.events(), state_);
    if (state_.snapshot().phase == camera_ext::CameraExtPhase::absent && hub.settings().camera_ext_installed()) {
      activation_.submit(camera_ext::Request::activate);
    }
  });
  feeder_probe_ = core.hub.ports().camera_feeder.connect(*this);
}

webrtc::CameraFeed* VirtualCamera::feed() {
  if (!feeder_present_) return nullptr;
  std::call_once(feed_opened_, [this] { feed_ = camera_ext::VcamFeed::open(state_.programs().feeder); });
  return feed_.get();
}

}  // namespace velnor::app
