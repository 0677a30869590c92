#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/rect.hpp"
#include "drawing/trail.hpp"
#include "input/mouse/watch.hpp"
#include "platform/pointer_probe.hpp"
#include "protocol/vocabulary.hpp"

namespace velnor::drawing {

class CursorHide;
class DrawingState;
class Overlays;

/// "overlay-pointer:mouse": one sample of this computer's mouse, in the pointer window's own points.
struct MousePayload {
  std::string kind;
  double x = 0;
  double y = 0;
  std::optional<protocol::Button> button;
  std::optional<std::int64_t> clicks;
  std::optional<double> dx;
  std::optional<double> dy;
  std::vector<std::string> mods;
  JSON_FIELDS(kind, x, y, button, clicks, dx, dy, mods)
  bool operator==(const MousePayload&) const = default;
};

/// A sample before it is placed: where, in global points, and what happened.
struct MouseSample {
  std::string kind = "move";
  Point at;
  std::optional<protocol::Button> button;
  std::optional<std::int64_t> clicks;
  std::optional<double> dx;
  std::optional<double> dy;
  std::vector<std::string> mods;
};

/// What a mouse event of the watch delivers, or nothing (a wheel that didn't turn).
std::optional<MouseSample> sample_of(const platform::MouseEvent& event);

/// The sample for each source's pointer window: in its own points over the window it lies in, null for the others.
std::vector<std::pair<std::string, std::optional<MousePayload>>> place_sample(
    const MouseSample& sample, const std::vector<std::pair<std::string, Rect>>& overlays);

/// Feeds the drawn pointer's windows while a laser or an arrowhead is chosen: the pointer's moves, sampled every 16 ms
/// and sent only when it moved, and the mouse's presses, releases and wheel turns as they come. Each also tells the
/// pointer keeper that the pointer moved. The pointer's window goes where the mouse is, and every 16 ms, while it
/// changes, the laser's trail is drawn again. The thread "pointer-feed" runs only while a drawn pointer is chosen, and
/// with it the subscription that keeps the mouse watched.
class PointerFeed {
 public:
  PointerFeed(Overlays& overlays, const DrawingState& state, CursorHide& cursor_hide, input::MouseWatch* mouse_watch,
              platform::PointerProbe* probe)
      : overlays_(overlays), state_(state), cursor_hide_(cursor_hide), mouse_watch_(mouse_watch), probe_(probe) {}
  PointerFeed(const PointerFeed&) = delete;
  PointerFeed& operator=(const PointerFeed&) = delete;
  ~PointerFeed() { stop(); }

  /// Any thread: starts or stops the feed to match the pointer kind.
  void sync();

 private:
  void stop();
  void run(std::stop_token stop);
  void deliver(const MouseSample& sample, const std::vector<std::pair<std::string, Rect>>& overlays);
  /// Draws again each trail that changed since it was last drawn.
  void draw_trails(std::chrono::steady_clock::time_point now);
  /// While the system pointer is held hidden, the keeper hides it again more often after a move.
  void nudge();

  Overlays& overlays_;
  const DrawingState& state_;
  CursorHide& cursor_hide_;
  input::MouseWatch* mouse_watch_;
  platform::PointerProbe* probe_;
  std::mutex wake_mutex_;
  std::condition_variable_any woken_;
  bool event_waiting_ = false;  ///< Under `wake_mutex_`.
  std::mutex feed_mutex_;
  std::jthread feed_;  ///< Under `feed_mutex_`.

  /// What the feed's thread keeps of the pointer over each source.
  struct Followed {
    bool over = false;
    Trail trail;
    std::vector<platform::TrailSegment> drawn;
  };
  std::map<std::string, Followed, std::less<>> followed_;  ///< The feed's thread.
};

}  // namespace velnor::drawing
