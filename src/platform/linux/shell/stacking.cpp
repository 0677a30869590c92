#include "platform/linux/shell/stacking.hpp"

#include <algorithm>

namespace velnor::platform::gtk {

void Stacking::raise(Key window, int level) {
  remove(window);
  const auto above = std::ranges::find_if(entries_, [level](const Entry& entry) { return entry.level > level; });
  entries_.insert(above, {window, level});
}

void Stacking::place_below(Key window, Key other, int own_level) {
  if (window == other) return;
  remove(window);
  const auto found = std::ranges::find(entries_, other, &Entry::window);
  if (found == entries_.end()) return raise(window, own_level);
  entries_.insert(found, {window, found->level});
}

void Stacking::remove(Key window) {
  std::erase_if(entries_, [window](const Entry& entry) { return entry.window == window; });
}

}  // namespace velnor::platform::gtk
