#include <algorithm>

#include "platform/linux/screen_services.hpp"

#include "platform/linux/x11/event_thread.hpp"
#include "platform/linux/x11/requests.hpp"

namespace velnor::platform {
namespace x11 {
namespace {

/// The root's child that holds the window: its frame, when a window manager gave it one.
std::optional<Window> top_level_of(Connection& x, Window window) {
  while (true) {
    const auto parent = TreeRequest(x, window).parent();
    if (!parent) return std::nullopt;
    if (*parent == x.root()) return window;
    window = *parent;
  }
}

/// Follows one window and its frame. The frame changes when the window manager reparents the window.
class Follower {
 public:
  Follower(Connection& x, Window window, std::function<void(WindowChange)> changed)
      : window_(window), changed_(std::move(changed)) {
    XSelectInput(x.display(), x.root(), PropertyChangeMask);
    XSelectInput(x.display(), window_, StructureNotifyMask | PropertyChangeMask);
    follow_frame(x);
  }

  void handle(Connection& x, const XEvent& event) {
    if (gone_) return;
    if (event.type == PropertyNotify) return on_property(x, event.xproperty);
    const Window about = event.xany.window;
    if (about != window_ && about != frame_) return;
    switch (event.type) {
      case ConfigureNotify: return changed_(WindowChange::moved);
      case MapNotify: return changed_(WindowChange::shown);
      case UnmapNotify: return changed_(WindowChange::hidden);
      case ReparentNotify: follow_frame(x); return changed_(WindowChange::moved);
      case DestroyNotify:
        if (event.xdestroywindow.window != window_) return;
        gone_ = true;
        return changed_(WindowChange::destroyed);
      default: return;
    }
  }

 private:
  void on_property(Connection& x, const XPropertyEvent& event) {
    if (event.window == window_) {
      if (event.atom == x.atom("_NET_WM_STATE") || event.atom == x.atom("WM_STATE")) changed_(WindowChange::state);
      return;
    }
    if (event.window != x.root()) return;
    static constexpr std::array kDesktopProperties{"_NET_CURRENT_DESKTOP", "_NET_ACTIVE_WINDOW",
                                                   "_NET_CLIENT_LIST_STACKING"};
    if (std::ranges::any_of(kDesktopProperties, [&](const char* name) { return event.atom == x.atom(name); })) {
      changed_(WindowChange::desktop);
    }
  }

  void follow_frame(Connection& x) {
    const auto frame = top_level_of(x, window_).value_or(window_);
    if (frame == frame_) return;
    if (frame_ != None && frame_ != window_) XSelectInput(x.display(), frame_, NoEventMask);
    frame_ = frame;
    if (frame_ != window_) XSelectInput(x.display(), frame_, StructureNotifyMask);
  }

  Window window_;
  Window frame_ = None;
  bool gone_ = false;
  std::function<void(WindowChange)> changed_;
};

class X11WindowWatch final : public WindowWatch {
 public:
  Result<Subscription> watch(WindowNumber window, std::function<void(WindowChange)> changed) override {
    auto x = TRY(Connection::open());
    ErrorTrap trap(x);
    auto follower = std::make_shared<Follower>(x, window, std::move(changed));
    if (trap.check() != Success || request_attributes(x, window).reply() == nullptr) {
      return fail("there is no window {}", window);
    }
    return listen("x11-window-watch", std::move(x),
                  [follower](Connection& connection, XEvent& event) { follower->handle(connection, event); });
  }
};

}  // namespace
}  // namespace x11

Result<std::unique_ptr<WindowWatch>> open_window_watch() { return std::make_unique<x11::X11WindowWatch>(); }

}  // namespace velnor::platform
