#pragma once

#include "app/core.hpp"
#include "ax/services.hpp"

namespace velnor::app {

/// Other applications' interfaces: their trees for clients, and the focused field for the hub.
class Accessibility {
 public:
  Accessibility(Core& core, capture::Geometry geometry);

  const ax::Desktop& desktop() const { return services_.desktop(); }

 private:
  std::unique_ptr<platform::Accessibility> system_;
  ax::Services services_;
};

}  // namespace velnor::app
