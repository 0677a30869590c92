#include "platform/linux/x11/input/xtest_input.hpp"

#include <algorithm>

#include "platform/linux/x11/input/devices.hpp"
#include "platform/linux/x11/input/keyboard.hpp"

#include <X11/extensions/XTest.h>

namespace velnor::platform::x11 {
namespace {

unsigned number_of(MouseButton button) {
  switch (button) {
    case MouseButton::primary: return Button1;
    case MouseButton::secondary: return Button3;
    case MouseButton::auxiliary: return Button2;
  }
  std::unreachable();
}

/// X has a button for each way that the wheel turns.
unsigned wheel_button(WheelAxis axis, int lines) { return (axis == WheelAxis::vertical ? 4 : 6) + (lines > 0 ? 1 : 0); }

std::vector<KeySym> symbols_of(std::u32string_view text) {
  std::vector<KeySym> symbols;
  char32_t previous = 0;
  for (const char32_t character : text) {
    const bool ends_crlf = std::exchange(previous, character) == U'\r' && character == U'\n';
    if (const KeySym symbol = keysym_of(character); symbol != NoSymbol && !ends_crlf) symbols.push_back(symbol);
  }
  return symbols;
}

class XTestInput final : public SyntheticInput {
 public:
  XTestInput(Connection connection, int keyboard, std::mutex& typing)
      : connection_(std::move(connection)), keyboard_(keyboard), typing_(typing) {}

  Result<> move_to(int x, int y) override {
    XTestFakeMotionEvent(connection_.display(), DefaultScreen(connection_.display()), x, y, CurrentTime);
    return flush();
  }

  Result<> set_button(MouseButton button, bool down) override {
    XTestFakeButtonEvent(connection_.display(), number_of(button), down, CurrentTime);
    return flush();
  }

  Result<> scroll(WheelAxis axis, int lines, Chord chord) override {
    {
      const Layout layout = chord == Chord{} ? Layout() : TRY(Layout::read(connection_, keyboard_));
      const HeldChord held(connection_, layout, chord);
      for (long left = std::labs(lines); left > 0; --left) {
        XTestFakeButtonEvent(connection_.display(), wheel_button(axis, lines), True, CurrentTime);
        XTestFakeButtonEvent(connection_.display(), wheel_button(axis, lines), False, CurrentTime);
      }
    }
    return flush();
  }

  Result<> click_key(Key key, Chord chord) override {
    const KeySym symbol = keysym_of(key);
    if (symbol == NoSymbol) return fail("no key stands for this control character");
    return type({&symbol, 1}, chord, {});
  }

  Result<> type_text(std::u32string_view text, std::stop_token stop) override {
    return type(symbols_of(text), {}, stop);
  }

 private:
  Result<> type(std::span<const KeySym> symbols, Chord chord, const std::stop_token& stop) {
    const std::lock_guard turn(typing_);
    Layout layout = TRY(Layout::read(connection_, keyboard_));
    TRY(Typist(connection_, std::move(layout)).type(symbols, chord, stop));
    return flush();
  }

  /// Also throws away the notices of keymap changes that every client is sent.
  Result<> flush() {
    connection_.flush();
    while (connection_.next_event()) {
    }
    return {};
  }

  Connection connection_;
  const int keyboard_;
  std::mutex& typing_;
};

}  // namespace

Result<std::unique_ptr<SyntheticInput>> open_xtest_input(std::mutex& typing) {
  Connection connection = TRY(Connection::open());
  int ignored = 0;
  if (!XTestQueryExtension(connection.display(), &ignored, &ignored, &ignored, &ignored)) {
    return fail("the X server lacks XTest");
  }
  TRY(use_xinput(connection));
  for (const Device& device : list_devices(connection)) {
    if (device.is_keyboard && is_xtest_device(connection, device)) {
      return std::make_unique<XTestInput>(std::move(connection), device.id, typing);
    }
  }
  return fail("the X server has no XTest keyboard");
}

}  // namespace velnor::platform::x11
