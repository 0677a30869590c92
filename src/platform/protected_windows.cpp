#include <algorithm>

#include "platform/screen.hpp"

namespace velnor::platform {

void ProtectedWindows::add(WindowNumber window) {
  std::lock_guard lock(mutex_);
  if (std::ranges::find(windows_, window, &Entry::window) != windows_.end()) return;
  windows_.push_back({window});
  changed();
}

void ProtectedWindows::remove(WindowNumber window) {
  std::lock_guard lock(mutex_);
  if (std::erase_if(windows_, [window](const Entry& entry) { return entry.window == window; }) > 0) changed();
}

void ProtectedWindows::set_shown(WindowNumber window, std::optional<Rect> bounds) {
  std::lock_guard lock(mutex_);
  const auto found = std::ranges::find(windows_, window, &Entry::window);
  if (found == windows_.end() || (found->told && found->bounds == bounds)) return;
  found->told = true;
  found->bounds = bounds;
  changed();
}

std::vector<WindowNumber> ProtectedWindows::list() const {
  std::lock_guard lock(mutex_);
  std::vector<WindowNumber> windows;
  for (const Entry& entry : windows_) windows.push_back(entry.window);
  return windows;
}

std::vector<WindowNumber> ProtectedWindows::shown_over(const Rect& area) const {
  std::lock_guard lock(mutex_);
  std::vector<WindowNumber> windows;
  for (const Entry& entry : windows_) {
    if (!entry.told || (entry.bounds && intersect(*entry.bounds, area))) windows.push_back(entry.window);
  }
  return windows;
}

std::vector<ProtectedWindows::Place> ProtectedWindows::places_over(const Rect& area) const {
  std::lock_guard lock(mutex_);
  std::vector<Place> places;
  for (const Entry& entry : windows_) {
    if (entry.bounds && intersect(*entry.bounds, area)) places.push_back({entry.window, *entry.bounds});
  }
  return places;
}

}  // namespace velnor::platform
