#include "platform/linux/x11/input/focus_ping.hpp"

#include <algorithm>
#include <span>
#include <thread>

#include "base/clock.hpp"
#include "base/utility.hpp"

namespace velnor::platform::x11 {
namespace {

constexpr Duration kAnswerTimeout = 2s;
/// An input method has a connection of its own, and lags a little behind the application.
constexpr Duration kPauseAfterAnswer = 15ms;

bool answers_pings(Connection& connection, Window window) {
  Atom* protocols = nullptr;
  int count = 0;
  if (!XGetWMProtocols(connection.display(), window, &protocols, &count)) return false;
  const XPtr<Atom> owner(protocols);
  return std::ranges::count(std::span(protocols, count), connection.atom("_NET_WM_PING")) > 0;
}

Window parent_of(Connection& connection, Window window) {
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  XQueryTree(connection.display(), window, &root, &parent, &children, &count);
  const XPtr<Window> owner(children);
  return parent;
}

/// Toolkits give the focus to a child of the window that answers.
Window focused_answerer(Connection& connection) {
  Window window = None;
  int revert = 0;
  XGetInputFocus(connection.display(), &window, &revert);
  if (window == PointerRoot) return None;
  while (window != None && !answers_pings(connection, window)) window = parent_of(connection, window);
  return window;
}

/// The answer is the same message, sent to the root window for the window manager.
void ping(Connection& connection, Window window) {
  const Instant now = Instant::clock::now();
  const long token = now.time_since_epoch() / 1us % INT32_MAX;
  XEvent request{
      .xclient{.type = ClientMessage, .window = window, .message_type = connection.atom("WM_PROTOCOLS"), .format = 32}};
  request.xclient.data.l[0] = static_cast<long>(connection.atom("_NET_WM_PING"));
  request.xclient.data.l[1] = token;
  request.xclient.data.l[2] = static_cast<long>(window);

  XSelectInput(connection.display(), connection.root(), SubstructureNotifyMask);
  const ScopeExit deselect([&] { XSelectInput(connection.display(), connection.root(), NoEventMask); });
  XSendEvent(connection.display(), window, False, NoEventMask, &request);
  for (const Instant deadline = now + kAnswerTimeout; Instant::clock::now() < deadline;) {
    connection.wait_for_events(deadline);
    while (const auto event = connection.next_event()) {
      if (event->type == ClientMessage && event->xclient.data.l[1] == token) return;
    }
  }
}

}  // namespace

bool await_focused_application(Connection& connection) {
  const Window window = focused_answerer(connection);
  if (window == None) return false;
  ping(connection, window);
  std::this_thread::sleep_for(kPauseAfterAnswer);
  return true;
}

}  // namespace velnor::platform::x11
