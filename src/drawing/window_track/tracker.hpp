#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/broadcast.hpp"
#include "base/clock.hpp"
#include "base/guarded.hpp"
#include "capture/geometry.hpp"
#include "drawing/window_track/rules.hpp"
#include "platform/window_watch.hpp"

namespace velnor::drawing::window_track {

/// What the tracker does to the overlay of the window that it follows. Called on the tracker's own thread; each call
/// should hand its window work to the main thread and return.
class OverlayPort {
 public:
  virtual ~OverlayPort() = default;

  virtual void set_visible(const std::string& source, bool visible) = 0;
  /// In global points.
  virtual void reposition(const std::string& source, const Rect& rect) = 0;
  virtual void set_clip(const std::string& source, const Clip& clip) = 0;
};

/// Keeps the overlay of one shared window (a "window:<n>" source) glued to it: shown while the window is on the screen,
/// moved and clipped with it, and `window_moved` announced once the window has been still for a whole tick after a
/// move. It looks again every 150 ms, and at once when the window system reports a change of the window, its frame or
/// the workspace, or when anyone calls `poke`. A destroyed window ends the tracking, as X soon gives its number to
/// another. Every method may be called from any thread.
class Tracker {
 public:
  Tracker(const capture::Geometry& geometry, platform::WindowWatch& window_watch, OverlayPort& overlay,
          Broadcast<std::string>& window_moved);
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;
  ~Tracker();

  /// Follows `source` instead of any other; starts afresh even when it was followed before. The thread starts with
  /// the first call.
  void watch(std::string_view source);
  void unwatch();
  /// Has the tracker look again now. Cheap; several pokes during one pass make one more pass.
  void poke();

  /// The clip last sent for `source`, relative to the window; nothing while none is in force or another is followed.
  Clip clip_for(std::string_view source) const;
  /// Whether the tracker last showed or hid the overlay of `source`: nothing while it follows another window or has
  /// not yet looked. A reconcile of the overlays keeps a hidden one hidden.
  std::optional<bool> visible(std::string_view source) const;

 private:
  class Pass;

  void run(const std::stop_token& stop);
  /// Returns the generation, and whether it is still the one given.
  std::pair<std::uint64_t, bool> wait_for_change(std::uint64_t seen, Duration timeout, const std::stop_token& stop);

  const capture::Geometry& geometry_;
  platform::WindowWatch& window_watch_;
  OverlayPort& overlay_;
  Broadcast<std::string>& window_moved_;

  Guarded<std::optional<std::string>> tracked_;
  std::atomic<bool> rewatched_ = false;
  /// The source whose window the window system reported destroyed.
  Guarded<std::optional<std::string>> destroyed_;
  Guarded<std::optional<std::pair<std::string, std::vector<Rect>>>> clip_;
  Guarded<std::optional<std::pair<std::string, bool>>> visibility_;

  std::mutex wake_mutex_;
  std::condition_variable_any wake_;
  std::uint64_t generation_ = 0;

  std::once_flag started_;
  std::jthread thread_;
};

}  // namespace velnor::drawing::window_track
