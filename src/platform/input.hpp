#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "base/rect.hpp"
#include "base/subscription.hpp"
#include "protocol/vocabulary.hpp"

/// Making input events, and listening to them. Positions are global points.
namespace velnor::platform {

/// Each value is the button's bit in a `Buttons` mask.
enum class MouseButton : std::uint8_t { primary = 1, secondary = 2, auxiliary = 4 };
using Buttons = std::uint8_t;

constexpr Buttons bit_of(MouseButton button) { return static_cast<Buttons>(button); }
constexpr bool holds(Buttons buttons, MouseButton button) { return (buttons & bit_of(button)) != 0; }

enum class NamedKey {
  // clang-format off
  backspace, tab, enter, escape, forward_delete, home, end, page_up, page_down, up, down, left, right, space,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  // clang-format on
};
using Key = std::variant<NamedKey, char32_t>;

/// What a client holds down with a key or the wheel.
struct Chord {
  bool control = false;
  bool shift = false;
  bool option = false;
  /// The key for copy, paste and zoom, whichever that is on this system.
  bool command = false;

  bool operator==(const Chord&) const = default;
};

enum class WheelAxis { vertical, horizontal };

/// A mouse and a keyboard. Only buttons stay down between calls. One thread at a time may use it.
class SyntheticInput {
 public:
  virtual ~SyntheticInput() = default;

  virtual Result<> move_to(int x, int y) = 0;
  virtual Result<> set_button(MouseButton button, bool down) = 0;
  /// Positive lines lead down and to the right.
  virtual Result<> scroll(WheelAxis axis, int lines, Chord chord) = 0;
  virtual Result<> click_key(Key key, Chord chord) = 0;
  /// Any characters, whatever the keyboard's layout. A long text takes a while, and is cut short by `stop`.
  virtual Result<> type_text(std::u32string_view text, std::stop_token stop) = 0;
};

struct PenState {
  Point at;
  bool in_proximity = false;
  /// The primary button is the tip.
  Buttons buttons = 0;
  /// From 0 to 1.
  double pressure = 0;
  /// From -1 to 1, where 1 is a right angle.
  double tilt_x = 0;
  double tilt_y = 0;

  bool operator==(const PenState&) const = default;
};

/// A drawing tablet that covers all displays. One thread at a time may use it.
class Pen {
 public:
  virtual ~Pen() = default;
  virtual Result<> post(const PenState& state) = 0;
};

/// The modifier keys that are down, or locked, on the host's keyboard.
struct ModifierFlags {
  bool command = false;
  bool shift = false;
  bool option = false;
  bool control = false;
  bool function = false;
  bool caps_lock = false;
};

enum class MouseEventKind { down, up, scroll };
ENUM_NAMES(MouseEventKind, "down", "up", "scroll")

struct MouseEvent {
  MouseEventKind kind{};
  Point at;
  protocol::Button button{};
  /// For `down`: 2 on the second press of a double click.
  std::int64_t clicks = 1;
  /// For `scroll`, in lines, with the signs of `SyntheticInput::scroll`.
  double dx = 0;
  double dy = 0;
  ModifierFlags flags;
  /// Every injected event counts as a client's.
  protocol::Actor by{};
};

enum class KeyEventKind { down, up, repeat, modifiers };

/// A key of the operator's own keyboard, or a change of the modifiers held.
struct KeyEvent {
  KeyEventKind kind{};
  /// The system's code of the key; 0 for `modifiers`.
  std::uint32_t code = 0;
  /// For the keys that are shown by name: "return", "delete", "forward_delete", "page_up", "f1", "left", …
  std::optional<std::string> name;
  /// What the key types with the modifiers held, if anything.
  std::string text;
  ModifierFlags flags;
};

/// Safe on any thread. It must outlive all that it opens.
class InputDevices {
 public:
  virtual ~InputDevices() = default;

  /// Whether the system lets this program inject input.
  virtual bool is_trusted() = 0;
  virtual Result<std::unique_ptr<SyntheticInput>> open_input() = 0;
  /// Blocks until the system has taken the new tablet into use, so that the first stroke is not lost.
  virtual Result<std::unique_ptr<Pen>> open_pen() = 0;
  /// A listen-only tap on the buttons and the wheel. `handler` runs on the tap's own thread, and should be quick.
  virtual Result<Subscription> listen_to_mouse(std::function<void(const MouseEvent&)> handler) = 0;
  /// A listen-only tap on the keyboard. A press of a key that is held is a repeat. `handler` runs on the tap's own
  /// thread, and should be quick.
  virtual Result<Subscription> listen_to_keys(std::function<void(const KeyEvent&)> handler) = 0;
};

}  // namespace velnor::platform
