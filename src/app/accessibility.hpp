#pragma once

#include "app/core.hpp"
#include "ax/services.hpp"
#include "platform/shell.hpp"

namespace velnor::app {

/// Other applications' interfaces: their trees for clients, and the focused field for the hub.
class Accessibility {
 public:
  Accessibility(Core& core, capture::Geometry geometry);

  const ax::Desktop& desktop() const { return services_.desktop(); }
  ax::shot::UiPasses& ui_passes() { return services_.ui_passes(); }
  ax::Snapshots& snapshots() { return services_.snapshots(); }
  /// Has the drawing overlays hear where their attached drawings have gone.
  void connect_overlays(platform::Shell& shell);

 private:
  std::unique_ptr<platform::Accessibility> system_;
  std::unique_ptr<platform::WindowWatch> window_watch_;
  ax::Services services_;
};

}  // namespace velnor::app
