#include "app/accessibility.hpp"

#include "commands/attach.hpp"
#include "platform/linux/accessibility_service.hpp"
#include "server/features/accessibility.hpp"

namespace velnor::app {

Accessibility::Accessibility(Core& core, capture::Geometry geometry)
    : system_(platform::open_accessibility()),
      services_({*system_, geometry}, core.hub.channels(), core.hub.ports(), core.hub.clock()) {
  core.features.push_back(server::feature<server::AccessibilityFeature>(services_));
  commands::add_attach_commands(core.commands, core.runtime, services_.attach());
}

}  // namespace velnor::app
