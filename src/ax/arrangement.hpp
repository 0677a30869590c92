#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "ax/snapshots.hpp"
#include "hub/channels.hpp"

namespace velnor::ax {

/// Where the other applications' windows are, front to back.
struct Layout {
  struct Entry {
    std::uint32_t number = 0;
    Rect bounds;
    bool shown = true;
  };
  std::vector<Entry> windows;

  /// Whether anything differs, to the nearest half point.
  bool differs_from(const Layout& other) const;

  /// The windows that moved, when nothing else changed and none of them touches another before or after. Only then can
  /// a client move the frames that it has, instead of waiting for a new tree.
  std::optional<std::vector<hub::WindowShift>> shift_since(const Layout& previous) const;
};

/// Makes the snapshots stale when windows move, come, go or change order. It polls the window list only while trees
/// are in use.
class Arrangement {
 public:
  Arrangement(capture::Geometry geometry, Snapshots& snapshots, hub::Channels& channels, const Clock& clock);

  /// Call whenever a tree is served. It only takes note, and wakes the watcher after an idle spell: the watcher then
  /// knows no earlier layout, so it announces no move until it has seen one.
  void in_use();

 private:
  Layout read_layout() const;
  bool is_active() const;
  /// Returns the wake count, once it differs from `seen` or the time is up.
  std::uint64_t wait(std::stop_token stop, std::uint64_t seen, Duration timeout);
  void run(std::stop_token stop);
  void evaluate(Layout& baseline, bool still_moving);

  capture::Geometry geometry_;
  Snapshots& snapshots_;
  hub::Channels& channels_;
  const Clock& clock_;

  mutable std::mutex mutex_;
  std::condition_variable_any woken_;
  std::optional<Instant> last_use_;
  std::uint64_t wakes_ = 0;
  std::jthread thread_;
};

}  // namespace velnor::ax
