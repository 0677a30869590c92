#include "drawing/window_track/tracker.hpp"

#include <system_error>

#include "base/logging.hpp"
#include "base/thread.hpp"
#include "capture/source_id.hpp"

namespace velnor::drawing::window_track {
namespace {

constexpr logging::Logger kLog{"velnor::drawing"};

constexpr auto kTick = 150ms;
constexpr auto kIdleTick = 1s;
/// Passes to skip before asking the window system again for a watch that it refused: a little over 2 s.
constexpr std::uint8_t kWatchRetryPasses = 13;

}  // namespace

/// The tracker thread's own state: the window system's watch of the followed window, and when to ask again for one.
class Tracker::Pass {
 public:
  explicit Pass(Tracker& tracker) : tracker_(tracker) {}

  void ensure_watch(const std::string& source) {
    if (watching_) return;
    if (retry_ > 0) {
      --retry_;
      return;
    }
    const auto number = capture::window_number(source);
    auto watching = number ? tracker_.window_watch_.watch(*number,
                                                          [this, source](platform::WindowChange change) {
                                                            if (change == platform::WindowChange::destroyed) {
                                                              *tracker_.destroyed_.lock() = source;
                                                            }
                                                            tracker_.poke();
                                                          })
                           : fail("not a window");
    if (watching) {
      watching_ = std::move(*watching);
      warned_ = false;
      kLog.debug("window-track: observing {} via AX", source);
      return;
    }
    retry_ = kWatchRetryPasses;
    if (!std::exchange(warned_, true)) {
      kLog.debug("window-track: no AX observer for {}; falling back to the resync tick", source);
    }
  }

  void drop_watch() {
    watching_.reset();
    warned_ = false;
    retry_ = 0;
  }

 private:
  Tracker& tracker_;
  std::optional<Subscription> watching_;
  bool warned_ = false;
  std::uint8_t retry_ = 0;
};

Tracker::Tracker(const capture::Geometry& geometry, platform::WindowWatch& window_watch, OverlayPort& overlay,
                 Broadcast<std::string>& window_moved)
    : geometry_(geometry), window_watch_(window_watch), overlay_(overlay), window_moved_(window_moved) {}

Tracker::~Tracker() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void Tracker::watch(std::string_view source) {
  {
    auto tracked = tracked_.lock();
    if (*tracked == source) return;
    *tracked = std::string(source);
  }
  rewatched_ = true;
  std::call_once(started_, [this] {
    try {
      thread_ = start_thread("window-track", [this](const std::stop_token& stop) { run(stop); });
    } catch (const std::system_error& error) {
      kLog.error("window-track: tracker spawn failed: {}", error.what());
    }
  });
  poke();
}

void Tracker::unwatch() {
  if (!std::exchange(*tracked_.lock(), std::nullopt)) return;
  clip_.lock()->reset();
  poke();
}

void Tracker::poke() {
  {
    const std::lock_guard lock(wake_mutex_);
    ++generation_;
  }
  wake_.notify_all();
}

Clip Tracker::clip_for(std::string_view source) const {
  if (*tracked_.lock() != source) return std::nullopt;
  const auto clip = clip_.lock();
  if (!*clip || (*clip)->first != source) return std::nullopt;
  return (*clip)->second;
}

std::optional<bool> Tracker::visible(std::string_view source) const {
  if (*tracked_.lock() != source) return std::nullopt;
  const auto visibility = visibility_.lock();
  if (!*visibility || (*visibility)->first != source) return std::nullopt;
  return (*visibility)->second;
}

std::pair<std::uint64_t, bool> Tracker::wait_for_change(std::uint64_t seen, Duration timeout,
                                                        const std::stop_token& stop) {
  std::unique_lock lock(wake_mutex_);
  const bool poked = wake_.wait_for(lock, stop, timeout, [&] { return generation_ != seen; });
  return {generation_, !poked};
}

void Tracker::run(const std::stop_token& stop) {
  Pass pass(*this);
  std::optional<std::string> previous;
  Told told;
  std::uint64_t seen = 0;
  while (!stop.stop_requested()) {
    const auto tracked = tracked_.copy();
    if (!tracked) {
      previous.reset();
      told = {};
      pass.drop_watch();
      visibility_.lock()->reset();
      seen = wait_for_change(seen, kIdleTick, stop).first;
      continue;
    }
    const bool other = tracked != previous;
    // Read whatever the id, so that the `watch` which brought a new id doesn't start it afresh a second time.
    const bool rewatched = rewatched_.exchange(false);
    if (other || rewatched) {
      previous = tracked;
      told = {};
      visibility_.lock()->reset();
      if (other) pass.drop_watch();
    }
    pass.ensure_watch(*tracked);

    const bool destroyed = std::exchange(*destroyed_.lock(), std::nullopt) == tracked;
    std::optional<Sighting> sighting;
    if (const auto window = destroyed ? std::nullopt : geometry_.window_info(*tracked); window && window->on_screen) {
      const Rect rect = geometry_.snap_to_capture_grid(window->bounds);
      sighting = Sighting{rect, relative_to(geometry_.visible_region(*tracked, rect), {rect.x, rect.y})};
    }
    const Telling telling = next_pass(told, sighting);
    if (telling.visible) {
      *visibility_.lock() = std::pair(*tracked, *telling.visible);
      overlay_.set_visible(*tracked, *telling.visible);
    }
    if (telling.rect) overlay_.reposition(*tracked, *telling.rect);
    if (telling.clip) {
      *clip_.lock() = telling.clip->transform([&](const auto& rects) { return std::pair(*tracked, rects); });
      overlay_.set_clip(*tracked, *telling.clip);
    }

    if (destroyed) {
      // Its number may soon name another window, which nobody shared.
      if (auto now = tracked_.lock(); *now == tracked) now->reset();
      clip_.lock()->reset();
      pass.drop_watch();
      continue;
    }
    const auto [generation, still] = wait_for_change(seen, kTick, stop);
    seen = generation;
    if (told.moved && still) {
      told.moved = false;
      window_moved_.send(*tracked);
    }
  }
}

}  // namespace velnor::drawing::window_track
