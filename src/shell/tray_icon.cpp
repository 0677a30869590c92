#include "shell/tray_icon.hpp"

#include <algorithm>
#include <cmath>

#include "image/png.hpp"
#include "shell/embedded.hpp"

namespace velnor::shell {

image::RgbaImage base_icon() {
  return image::decode_rgba_png(icon_file("tray.png")).value_or(image::RgbaImage{1, 1, {0, 0, 0, 0}});
}

image::RgbaImage state_icon(image::RgbaImage icon, hub::Pulse pulse) {
  if (pulse == hub::Pulse::idle) return icon;

  const auto width = static_cast<float>(icon.width);
  const auto height = static_cast<float>(icon.height);
  const float radius = 0.17f * std::min(width, height);
  // The glyph is cut away this far around the badge, so that the two can be told apart in one colour.
  const float clearance = std::max(radius * 0.25f, 1.0f);
  const float center_x = width - radius - clearance;
  const float center_y = height - radius - clearance;
  const float hollow = pulse == hub::Pulse::work ? radius / 2 : 0;

  for (std::uint32_t y = 0; y < icon.height; ++y) {
    for (std::uint32_t x = 0; x < icon.width; ++x) {
      const float dx = std::abs(static_cast<float>(x) - center_x);
      const float dy = std::abs(static_cast<float>(y) - center_y);
      const float distance = pulse == hub::Pulse::recording ? std::max(dx, dy) : std::sqrt(dx * dx + dy * dy);
      if (distance > radius + clearance) continue;
      const std::uint8_t alpha = distance >= hollow && distance <= radius ? 255 : 0;
      std::ranges::copy(std::array<std::uint8_t, 4>{0, 0, 0, alpha}, &icon.bytes[icon.offset(x, y)]);
    }
  }
  return icon;
}

}  // namespace velnor::shell
