#include "hub/permissions/capabilities.hpp"

#include "hub/context.hpp"

namespace velnor::hub {
namespace {

constexpr Duration kCacheLifetime = 1s;

std::optional<std::string_view> find_obstacle(const Ports& ports, Resource resource) {
  const auto unless_capable = [](const auto& port, bool unconnected, std::string_view obstacle) {
    return port.call(&CapabilityProbe::is_capable).value_or(unconnected) ? std::nullopt : std::optional(obstacle);
  };
  switch (resource) {
    case Resource::input:
      return unless_capable(ports.input_trust, false, "Velnor needs Accessibility permission on the host");
    case Resource::camera:
      return unless_capable(ports.camera_feeder, false, "The host's camera extension isn't installed");
    case Resource::virtual_monitor:
      return unless_capable(ports.virtual_monitors, false, "This host can't create virtual displays");
    case Resource::record_camera:
      return unless_capable(ports.camera_access, true,
                            "Camera access is denied to Velnor in System Settings › Privacy & Security");
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<std::string_view> Capabilities::os_capability(Resource resource) {
  const Instant now = context_.clock.now();
  const auto cached = cache_.lock()->at(index_of(resource));
  if (cached && now - cached->at < kCacheLifetime) return cached->obstacle;

  const auto obstacle = find_obstacle(context_.ports, resource);
  cache_.lock()->at(index_of(resource)) = {now, obstacle};
  return obstacle;
}

}  // namespace velnor::hub
