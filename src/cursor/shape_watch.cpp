#include "cursor/shape_watch.hpp"

#include <cmath>

namespace velnor::cursor {

std::optional<Showing> Showing::read(platform::Cursor& system, Registry& registry) {
  const auto shape = system.read_shape();
  if (!shape || !is_visible(*shape)) return std::nullopt;
  const auto id = registry.ensure(*shape);
  if (!id) return std::nullopt;
  return Showing{*id, registry.meta(*id).and_then(&Meta::name), pointer_scale(*shape)};
}

json::Object Showing::event(const std::optional<Showing>& showing) {
  if (!showing) return {{"cursor", nullptr}};
  json::Object record{{"cursor", showing->cursor}};
  if (showing->name) record["name"] = *showing->name;
  if (const auto scale = showing->notable_scale()) record["scale"] = *scale;
  return record;
}

std::optional<double> Showing::notable_scale() const {
  return std::abs(scale - 1) >= 1e-6 ? std::optional(scale) : std::nullopt;
}

bool ShapeWatch::poll() {
  const auto seed = system_.seed();
  if (std::exchange(seed_, seed) == seed && seed) return false;
  const auto before = std::exchange(showing_, Showing::read(system_, registry_));
  return !std::exchange(polled_, true) || showing_ != before;
}

}  // namespace velnor::cursor
