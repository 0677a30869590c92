#include "platform/hot_keys.hpp"

#include <array>
#include <map>

#include "platform/linux/x11/event_thread.hpp"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace velnor::platform {
namespace x11 {
namespace {

constexpr unsigned kChordModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

/// A grab matches one exact set of modifiers, so it is made for every state of Caps Lock, Num Lock and Scroll Lock.
std::array<unsigned, 8> lock_states(Display* display) {
  const unsigned num = XkbKeysymToModifiers(display, XK_Num_Lock);
  const unsigned scroll = XkbKeysymToModifiers(display, XK_Scroll_Lock);
  const unsigned caps = LockMask;
  return {0, caps, num, scroll, caps | num, caps | scroll, num | scroll, caps | num | scroll};
}

/// Passive grabs on the root window. All state belongs to the event thread.
class KeyGrabs final : public HotKeys {
 public:
  KeyGrabs(Connection connection, Handler handler)
      : handler_(std::move(handler)),
        thread_("velnor-hot-keys", std::move(connection), [this](Connection&, XEvent& event) { handle(event); }) {}

  Result<> add(HotKey hot_key) override {
    return thread_.call([&](Connection& x) { return grab(x, hot_key); });
  }

  void clear() override {
    thread_.call([this](Connection& x) {
      XUngrabKey(x.display(), AnyKey, AnyModifier, x.root());
      x.sync();
      grabbed_.clear();
    });
  }

 private:
  struct Held {
    unsigned code;
    HotKey hot_key;
  };

  Result<> grab(Connection& x, HotKey hot_key) {
    const KeyCode code = XKeysymToKeycode(x.display(), hot_key.key);
    if (code == 0) return fail("the keyboard has no such key");
    const auto locks = lock_states(x.display());
    ErrorTrap trap(x);
    for (const unsigned lock : locks) {
      XGrabKey(x.display(), code, hot_key.modifiers | lock, x.root(), False, GrabModeAsync, GrabModeAsync);
    }
    if (trap.check() != Success) {
      for (const unsigned lock : locks) XUngrabKey(x.display(), code, hot_key.modifiers | lock, x.root());
      return fail("another program has taken it");
    }
    grabbed_[{code, hot_key.modifiers}] = hot_key;
    return {};
  }

  void handle(XEvent& event) {
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
    } else if (event.type == KeyPress && !held_) {
      const auto found = grabbed_.find({event.xkey.keycode, event.xkey.state & kChordModifiers});
      if (found == grabbed_.end()) return;
      held_ = {event.xkey.keycode, found->second};
      handler_(found->second, true);
    } else if (event.type == KeyRelease && held_ && held_->code == event.xkey.keycode) {
      // By the key alone: the modifiers may have been let go first.
      handler_(std::exchange(held_, std::nullopt)->hot_key, false);
    }
  }

  Handler handler_;
  /// By key code and modifiers.
  std::map<std::pair<unsigned, unsigned>, HotKey> grabbed_;
  std::optional<Held> held_;
  EventThread thread_;
};

}  // namespace
}  // namespace x11

Result<std::unique_ptr<HotKeys>> open_hot_keys(HotKeys::Handler handler) {
  auto connection = TRY(x11::Connection::open());
  // A held key then repeats without releases in between.
  XkbSetDetectableAutoRepeat(connection.display(), True, nullptr);
  return std::make_unique<x11::KeyGrabs>(std::move(connection), std::move(handler));
}

}  // namespace velnor::platform
