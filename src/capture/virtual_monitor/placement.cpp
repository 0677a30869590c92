#include "capture/virtual_monitor/placement.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include "base/logging.hpp"

namespace velnor::capture {
namespace {

using platform::DisplayInfo;
using platform::DisplayNumber;

constexpr logging::Logger kLog{"velnor::virtual_monitor"};
constexpr Duration kPauseBetweenAttempts = 100ms;

}  // namespace

struct Placement::Arrangement {
  DisplayInfo own;
  std::vector<DisplayInfo> others;

  bool is_extended() const {
    return std::ranges::none_of(
        others, [&](const DisplayInfo& other) { return intersect(other.bounds, own.bounds).has_value(); });
  }

  bool is_appended() const {
    if (others.empty()) kLog.debug("virtual monitor: the only online display; leaving it as main");
    return std::ranges::all_of(others, [&](const DisplayInfo& other) {
      return !own.main && std::round(own.bounds.x) >= std::round(other.bounds.right());
    });
  }

  /// The display that should be the main one. There must be others.
  DisplayNumber anchor(std::optional<DisplayNumber> previous_main) const {
    if (previous_main && std::ranges::count(others, *previous_main, &DisplayInfo::number) > 0) return *previous_main;
    const auto distance = [&](const DisplayInfo& other) {
      return std::hypot(other.bounds.center().x - own.bounds.center().x,
                        other.bounds.center().y - own.bounds.center().y);
    };
    return std::ranges::min(others, {}, distance).number;
  }
};

struct Placement::Goal {
  bool (Arrangement::*reached)() const;
  int attempts;
  std::string_view name;
};

std::optional<DisplayNumber> Placement::main_display() const {
  const auto displays = displays_.list();
  return displays.empty() ? std::nullopt : std::optional(displays.front().number);
}

bool Placement::ensure_extended(DisplayNumber display, std::optional<DisplayNumber> previous_main) const {
  return pursue({&Arrangement::is_extended, 10, "un-mirror"}, display, previous_main);
}

bool Placement::ensure_appended(DisplayNumber display, std::optional<DisplayNumber> previous_main) const {
  return pursue({&Arrangement::is_appended, 5, "relocation"}, display, previous_main);
}

std::optional<Placement::Arrangement> Placement::arrangement_around(DisplayNumber display) const {
  auto others = displays_.list();
  const auto found = std::ranges::find(others, display, &DisplayInfo::number);
  if (found == others.end()) return std::nullopt;
  const DisplayInfo own = *found;
  others.erase(found);
  return Arrangement{own, std::move(others)};
}

bool Placement::pursue(const Goal& goal, DisplayNumber display, std::optional<DisplayNumber> previous_main) const {
  for (int attempt = 0;; ++attempt) {
    const auto now = arrangement_around(display);
    // A display that is not there is in nobody's way.
    if (!now || std::invoke(goal.reached, *now)) return true;
    if (attempt == goal.attempts) return false;
    const auto moved = virtual_displays_.append(display, now->anchor(previous_main));
    if (!moved) kLog.debug("virtual monitor: {} attempt failed ({})", goal.name, moved.error());
    std::this_thread::sleep_for(kPauseBetweenAttempts);
  }
}

}  // namespace velnor::capture
