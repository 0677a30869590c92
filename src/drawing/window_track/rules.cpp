#include "drawing/window_track/rules.hpp"

#include <cmath>

namespace velnor::drawing::window_track {

constexpr double kLeastMove = 0.5;

bool moved_enough(const Rect& before, const Rect& now) {
  return std::abs(before.x - now.x) >= kLeastMove || std::abs(before.y - now.y) >= kLeastMove ||
         std::abs(before.width - now.width) >= kLeastMove || std::abs(before.height - now.height) >= kLeastMove;
}

Telling next_pass(Told& told, const std::optional<Sighting>& sighting) {
  Telling telling;
  if (!sighting) {
    if (told.visibility == Visibility::hidden) return telling;
    telling.visible = false;
    told = {.visibility = Visibility::hidden, .moved = told.moved};
    return telling;
  }
  if (told.visibility != Visibility::shown) telling.visible = true;
  if (!told.rect || moved_enough(*told.rect, sighting->rect)) {
    telling.rect = sighting->rect;
    told.rect = sighting->rect;
    told.moved = true;
  }
  // After a hide or a new start the page's clip is unknown, so the first pass sends it even when nothing is clipped.
  if (!told.clip || *told.clip != sighting->clip) {
    telling.clip = sighting->clip;
    told.clip = sighting->clip;
  }
  told.visibility = Visibility::shown;
  return telling;
}

Clip relative_to(const Clip& region, Point origin) {
  if (!region) return std::nullopt;
  std::vector<Rect> parts = *region;
  for (Rect& part : parts) {
    part.x -= origin.x;
    part.y -= origin.y;
  }
  return parts;
}

}  // namespace velnor::drawing::window_track
