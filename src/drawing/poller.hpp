#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/rect.hpp"
#include "drawing/state.hpp"
#include "platform/pointer_probe.hpp"

namespace velnor::drawing {

class Overlays;

/// How a floating panel follows the pointer from display to display.
enum class Follow : std::uint8_t { off, drawing, always };

struct FollowingPanel {
  std::string label;
  Follow mode = Follow::off;
};

/// What one round of the overlay poller sees.
struct PollInputs {
  Posture posture = Posture::off;
  std::optional<std::string> viewed;
  /// Global points; nothing while it can't be read.
  std::optional<Point> pointer;
  /// Every source that has a drawing overlay, in the order of its id.
  std::vector<std::pair<std::string, Rect>> overlays;
  /// Every display as "display:<n>", in the display list's order, and the main one.
  std::vector<std::pair<std::string, Rect>> displays;
  std::string main_display;
  std::vector<FollowingPanel> panels;
  bool cursor_grid = false;
  /// A panel is being dragged.
  bool dragging = false;
};

/// What the poller keeps from one round to the next.
struct PollMemory {
  /// Each following panel, and the display it was last moved to.
  std::map<std::string, std::string, std::less<>> followed;
  /// The source that was given the pointer in the last armed round.
  std::optional<std::string> previous;
};

/// What one round does.
struct PollRound {
  /// Panels to move to a display: label, display.
  std::vector<std::pair<std::string, std::string>> follows;
  /// The pointer left this source: its grid cursor and pointer are to be hidden.
  std::optional<std::string> left;
  /// The pointer came to this source: it becomes the active drawing display.
  std::optional<std::string> entered;
  /// While armed: the source whose grid and overlay are told where the pointer is.
  std::optional<std::string> target;
  /// (-1, -1) hides the grid's cursor.
  Point grid{-1, -1};
  std::optional<Point> pointer;
  std::chrono::milliseconds sleep{200};
};

/// Whether the poller has anything to do with the pointer: while drawing is armed, or a panel always follows it.
bool follows_pointer(Posture posture, const std::vector<FollowingPanel>& panels);

/// One round of the poller, a pure rule.
PollRound poll_round(const PollInputs& in, PollMemory& memory);

/// The thread "overlay-active": while the operator draws, it tells the overlay pages where this computer's pointer is
/// and makes the display under it the one drawn on; it moves the floating panels that follow the pointer to the
/// display under it; and once a second, also when idle, it brings every mirror of the drawing state back in line. It
/// starts with the first sync of the overlays and is joined at exit.
class OverlayPoller {
 public:
  /// What the poller needs of the floating panels, which live above this library. Each may be left empty.
  struct Panels {
    /// Any thread: the panels that follow the pointer.
    std::function<std::vector<FollowingPanel>()> following;
    std::function<bool()> dragging;
    /// Any thread: moves a panel to a display.
    std::function<void(const std::string& label, const std::string& display)> follow_to_display;
    /// Any thread: the display being drawn on changed, so the controls panel shows another display's ink.
    std::function<void()> active_display_changed;
  };

  struct Inputs {
    std::function<std::optional<std::string>()> viewed;
    std::function<std::vector<std::pair<std::string, Rect>>()> displays;
    std::function<std::string()> main_display;
    std::function<bool()> cursor_grid;
  };

  OverlayPoller(Overlays& overlays, DrawingState& state, platform::PointerProbe* probe, Inputs inputs)
      : overlays_(overlays), state_(state), probe_(probe), inputs_(std::move(inputs)) {}
  OverlayPoller(const OverlayPoller&) = delete;
  OverlayPoller& operator=(const OverlayPoller&) = delete;

  /// Once at start-up, before the first sync.
  void set_panels(Panels panels) { panels_ = std::move(panels); }
  /// Any thread. Starts the thread the first time; later calls do nothing.
  void ensure_started();
  /// Ends the thread for good, after the round in progress: nothing of the panels or inputs is called afterwards.
  void stop();

 private:
  void run(std::stop_token stop);
  PollInputs read_inputs();
  void apply(const PollRound& round);

  Overlays& overlays_;
  DrawingState& state_;
  platform::PointerProbe* probe_;
  Inputs inputs_;
  Panels panels_;
  std::once_flag started_;
  /// Last: joined before the rest goes.
  std::jthread thread_;
};

}  // namespace velnor::drawing
