#include "app/accessibility.hpp"

#include "ax/log.hpp"
#include "commands/attach.hpp"
#include "drawing/payloads.hpp"
#include "platform/linux/accessibility_service.hpp"
#include "platform/linux/screen_services.hpp"
#include "server/features/accessibility.hpp"

namespace velnor::app {
namespace {

std::unique_ptr<platform::WindowWatch> open_window_watch() {
  auto watch = platform::open_window_watch();
  if (watch) return *std::move(watch);
  ax::kLog.warn("attach: no window events, so attached drawings follow only by polling: {}", watch.error());
  return nullptr;
}

}  // namespace

Accessibility::Accessibility(Core& core, capture::Geometry geometry)
    : system_(platform::open_accessibility()),
      window_watch_(open_window_watch()),
      services_({*system_, geometry}, window_watch_.get(), core.hub.channels(), core.hub.ports(), core.hub.clock()) {
  core.features.push_back(server::feature<server::AccessibilityFeature>(services_));
  commands::add_attach_commands(core.commands, core.runtime, services_.attach(), services_.tracker());
}

void Accessibility::connect_overlays(platform::Shell& shell) {
  services_.tracker().connect_overlays([&shell](const std::string& source, const ax::attach::PosesPayload& payload) {
    shell.send_to(drawing::overlay_label(source), "overlay:attach-poses", json::to_raw(payload));
  });
}

}  // namespace velnor::app
