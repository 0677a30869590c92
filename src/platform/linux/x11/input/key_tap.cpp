#include "platform/linux/x11/input/key_tap.hpp"

#include <xkbcommon/xkbcommon.h>

#include <set>

#include "platform/linux/x11/input/raw_tap.hpp"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace velnor::platform::x11 {
namespace {

class KeyTap {
 public:
  KeyTap(RawTap raw, std::function<void(const KeyEvent&)> handler) : raw_(raw), handler_(std::move(handler)) {}

  void operator()(Connection& connection, XEvent& event) {
    const bool modifiers_changed =
        raw_.take(connection, event, [&](const XIRawEvent& raw) { report(connection, raw); });
    if (modifiers_changed) handler_({.kind = KeyEventKind::modifiers, .flags = flags_of(raw_.modifiers())});
  }

 private:
  void report(Connection& connection, const XIRawEvent& raw) {
    const auto code = static_cast<std::uint32_t>(raw.detail);
    KeySym plain = NoSymbol;
    unsigned int consumed = 0;
    XkbLookupKeySym(connection.display(), static_cast<KeyCode>(code), 0, &consumed, &plain);
    if (IsModifierKey(plain) || plain == XK_Caps_Lock || plain == XK_Num_Lock) return;

    const unsigned modifiers = raw_.modifiers();
    KeyEvent key{.code = code, .name = key_display_name(plain), .flags = flags_of(modifiers)};
    if (raw.evtype == XI_RawKeyRelease) {
      key.kind = KeyEventKind::up;
      held_.erase(code);
    } else {
      key.kind = held_.insert(code).second ? KeyEventKind::down : KeyEventKind::repeat;
    }
    KeySym typed = NoSymbol;
    XkbLookupKeySym(connection.display(), static_cast<KeyCode>(code), modifiers, &consumed, &typed);
    char text[16] = {};
    if (const int length = xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(typed), text, sizeof text); length > 1) {
      key.text.assign(text, static_cast<std::size_t>(length - 1));
    }
    handler_(key);
  }

  RawTap raw_;
  std::function<void(const KeyEvent&)> handler_;
  std::set<std::uint32_t> held_;
};

}  // namespace

std::optional<std::string> key_display_name(unsigned long keysym) {
  switch (keysym) {
    case XK_Return: return "return";
    case XK_Tab:
    case XK_ISO_Left_Tab: return "tab";
    case XK_space: return "space";
    case XK_BackSpace: return "delete";
    case XK_Escape: return "escape";
    case XK_Clear: return "clear";
    case XK_KP_Enter: return "enter";
    case XK_Help: return "help";
    case XK_Home: return "home";
    case XK_End: return "end";
    case XK_Prior: return "page_up";
    case XK_Next: return "page_down";
    case XK_Delete: return "forward_delete";
    case XK_Left: return "left";
    case XK_Right: return "right";
    case XK_Up: return "up";
    case XK_Down: return "down";
    default: break;
  }
  if (keysym >= XK_F1 && keysym <= XK_F20) return fmt::format("f{}", keysym - XK_F1 + 1);
  return std::nullopt;
}

Result<Subscription> listen_to_keys(std::function<void(const KeyEvent&)> handler) {
  return listen_raw<KeyTap>("velnor-keyboard-tap", {XI_RawKeyPress, XI_RawKeyRelease}, std::move(handler));
}

}  // namespace velnor::platform::x11
