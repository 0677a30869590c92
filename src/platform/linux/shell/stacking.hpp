#pragma once

#include <vector>

namespace velnor::platform::gtk {

/// The order of the host's own unmanaged windows, bottom to top: by level, and within a level the window raised last
/// on top. X keeps no levels, so the shell restacks the windows in this order whenever it changes.
class Stacking {
 public:
  using Key = const void*;

  /// To the top of `level`.
  void raise(Key window, int level);
  /// Directly below `other`, at its level. Without `other`, as `raise` at the window's own level.
  void place_below(Key window, Key other, int own_level);
  void remove(Key window);

  struct Entry {
    Key window;
    int level;
    bool operator==(const Entry&) const = default;
  };
  const std::vector<Entry>& bottom_up() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace velnor::platform::gtk
