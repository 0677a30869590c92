#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/rect.hpp"

namespace velnor::platform::x11 {
class Connection;
}

namespace velnor::testing {

/// 0xRRGGBB.
using Colour = std::uint32_t;

/// A window of one colour, as another application would show it. It is on the screen when the constructor returns.
class TestWindow {
 public:
  struct Options {
    std::string title = "Test window";
    /// Of the content, without the window manager's frame.
    Rect bounds{100, 100, 320, 240};
    Colour colour = 0xff0000;
    /// Bypasses the window manager, as menus and overlays do.
    bool popup = false;
    /// With an alpha channel, as the host's overlays have: clear but for what is painted, opaque, on it.
    bool translucent = false;
    std::string app = "Tester";
    /// The owner that it names. The default is not the test's own, which the host would take for itself.
    std::optional<std::int32_t> pid = 1;
  };

  explicit TestWindow(const Options& options);
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  ~TestWindow();

  std::uint32_t number() const { return number_; }
  std::string source_id() const { return "window:" + std::to_string(number_); }

  /// Each returns when the server has the request; the window manager acts a moment later.
  void fill(Colour colour);
  /// `part` is relative to the content, and lasts until the window is next exposed.
  void paint(const Rect& part, Colour colour);
  void set_bounds(const Rect& bounds);
  void set_numbers(const char* property, std::initializer_list<long> numbers);
  /// Returns once the window manager has put the window away, as a window that was minimised a while ago is.
  void minimise();

  /// The connection that owns the window, for selecting its events.
  platform::x11::Connection& connection() { return *connection_; }

 private:
  std::unique_ptr<platform::x11::Connection> connection_;
  std::uint32_t number_;
  bool translucent_;
};

}  // namespace velnor::testing
