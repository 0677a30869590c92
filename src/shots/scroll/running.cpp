#include "shots/scroll/running.hpp"

#include <cmath>

namespace velnor::shots::scroll_shot {

bool Running::claim(Method method, std::optional<std::string> area, std::uint32_t rows) {
  const auto live = live_.lock();
  if (*live) return false;
  const bool manual = method == Method::manual;
  *live = Progress{.method = method,
                   .area = std::move(area),
                   .tiles = 1,
                   .max_tiles = manual ? kMaxManualTiles : kMaxTiles,
                   .rows = rows,
                   .hint = manual ? std::optional(Hint::scroll) : std::nullopt};
  return true;
}

void Running::tick(const stitch::Stitch& stitch, std::optional<double> position, std::optional<float> quality) {
  const auto live = live_.lock();
  if (!*live) return;
  Progress& progress = **live;
  progress.tiles = stitch.tiles();
  if (stitch.started()) {
    progress.rows = stitch.height();
    progress.sticky_top = stitch.top();
    progress.sticky_bottom = stitch.bottom();
  } else {
    progress.rows = stitch.tile_height();
    progress.sticky_top = 0;
    progress.sticky_bottom = 0;
  }
  progress.position = position;
  progress.quality = quality;
}

bool Running::set_hint(std::optional<Hint> hint) {
  const auto live = live_.lock();
  if (!*live || (*live)->hint == hint) return false;
  (*live)->hint = hint;
  return true;
}

void Running::cancel() {
  if (const auto live = live_.lock(); *live) (*live)->stopping = true;
}

bool Running::stopping() const {
  const auto live = live_.lock();
  return *live && (*live)->stopping;
}

void Running::release() { live_.exchange(std::nullopt); }

std::optional<Progress> Running::progress() const {
  auto progress = live_.copy();
  if (!progress) return std::nullopt;
  if (progress->stopping) progress->hint = std::nullopt;
  if (progress->position) {
    progress->position =
        std::isfinite(*progress->position) ? std::optional(std::clamp(*progress->position, 0.0, 1.0)) : std::nullopt;
  }
  if (progress->quality && !std::isfinite(*progress->quality)) progress->quality = std::nullopt;
  return progress;
}

void say(ScrollUi& ui, Running& running, std::optional<Hint> hint) {
  if (running.set_hint(hint)) ui.push_controls();
}

std::uint32_t percent_of(std::uint32_t rows, std::uint32_t height) {
  if (height == 0) return 0;
  return static_cast<std::uint32_t>(std::min(std::round(100.0 * rows / height), 100.0));
}

Guide automatic_guide(const Rect& region, const stitch::Stitch& stitch, std::uint32_t height) {
  return {.region = region,
          .covered = std::nullopt,
          .covered_from = "top",
          .sticky_top = percent_of(stitch.top(), height),
          .sticky_bottom = percent_of(stitch.bottom(), height),
          .go = std::nullopt};
}

}  // namespace velnor::shots::scroll_shot
