#include "app/accessibility.hpp"

#include "commands/attach.hpp"
#include "drawing/payloads.hpp"
#include "platform/linux/accessibility_service.hpp"
#include "server/features/accessibility.hpp"

namespace velnor::app {

Accessibility::Accessibility(Core& core, capture::Geometry geometry)
    : system_(platform::open_accessibility()),
      services_({*system_, geometry}, core.hub.channels(), core.hub.ports(), core.hub.clock()) {
  core.features.push_back(server::feature<server::AccessibilityFeature>(services_));
  commands::add_attach_commands(core.commands, core.runtime, services_.attach(), services_.tracker());
}

void Accessibility::connect_overlays(platform::Shell& shell) {
  services_.tracker().connect_overlays([&shell](const std::string& source, const ax::attach::PosesPayload& payload) {
    shell.send_to(drawing::overlay_label(source), "overlay:attach-poses", json::to_raw(payload));
  });
}

}  // namespace velnor::app
