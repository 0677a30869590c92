#pragma once

#include <string>
#include <thread>
#include <vector>

#include "base/clock.hpp"
#include "base/guarded.hpp"
#include "platform/support/test_window.hpp"

namespace velnor::testing {

/// An application's window that has the keyboard and notes all input that reaches it.
class InputProbe {
 public:
  struct Options {
    TestWindow::Options window{.bounds = {0, 0, 4000, 2000}, .popup = true};
    /// As toolkits do, and the oldest programs don't.
    bool answers_pings = true;
    /// How long it takes over each key, as a busy application would.
    Duration key_time = 0s;
  };

  struct Event {
    /// "move", "down 1", "up 3", "key ctrl+c" or "key-up Shift_L". A button's modifiers show too: "down ctrl+4".
    std::string what;
    /// On the screen, with the fraction that a pen has.
    Point at;
    /// From a pen: 0 to 1, and degrees.
    std::optional<double> pressure;
    Point tilt;
    Instant received;
  };

  InputProbe() : InputProbe(Options{}) {}
  explicit InputProbe(Options options);
  ~InputProbe();

  std::string source_id() const { return window_.source_id(); }
  std::uint32_t number() const { return window_.number(); }

  std::vector<Event> events() const { return events_.copy(); }
  /// The `what` of each event that starts with one of the prefixes, once there are `count` or patience runs out.
  std::vector<std::string> await(std::size_t count, std::vector<std::string> prefixes) const;
  /// "down 1 at 20,30": the presses and releases with their pixels, likewise.
  std::vector<std::string> await_buttons(std::size_t count) const;
  /// What the keys spelled, once it has as many bytes as `expected`.
  std::string await_text(std::string_view expected) const;

 private:
  std::vector<Event> await_events(std::size_t count, const std::vector<std::string>& prefixes) const;
  void run(const std::stop_token& stop);

  const Options options_;
  TestWindow window_;
  Guarded<std::vector<Event>> events_;
  Guarded<std::string> text_;
  std::jthread thread_;
};

/// The X device that stands for the operator's own "mouse" or "keyboard" in a private desktop.
int operator_device(std::string_view name);
void operator_button(int button, bool down);
/// Presses and releases a keycode.
void operator_key(unsigned code);

/// The buttons and modifiers that are down, as X's mask.
unsigned held_input();

}  // namespace velnor::testing
