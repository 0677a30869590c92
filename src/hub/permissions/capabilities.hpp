#pragma once

#include <optional>
#include <string_view>

#include "base/clock.hpp"
#include "base/guarded.hpp"
#include "hub/permissions/model.hpp"

namespace velnor::hub {

struct Context;

/// What this computer can offer at all. A probe's answer is reused for a second.
class Capabilities {
 public:
  explicit Capabilities(Context& context) : context_(context) {}

  /// Why the resource can't be offered; empty when it can. The text is a constant.
  std::optional<std::string_view> os_capability(Resource resource);

 private:
  struct Probed {
    Instant at;
    std::optional<std::string_view> obstacle;
  };

  Context& context_;
  Guarded<PerResource<std::optional<Probed>>> cache_;
};

}  // namespace velnor::hub
