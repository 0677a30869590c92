#include "platform/support/no_compositor.hpp"

#include <signal.h>

#include "support/testing.hpp"

#include "platform/linux/x11/requests.hpp"

namespace velnor::testing {

void end_compositor() {
  static bool ended = false;  // It starts with the desktop, which lasts as long as the tests.
  if (ended) return;
  if (getenv("VELNOR_DESKTOP_DIR") == nullptr) throw std::runtime_error("run this through ./dev desktop");
  auto x = must(platform::x11::Connection::open());
  const auto compositor = [&] { return XGetSelectionOwner(x.display(), x.atom("_NET_WM_CM_S0")); };
  if (!eventually([&] { return compositor() != None; })) throw std::runtime_error("no compositor to end");
  const auto pid = platform::x11::PropertyRequest(x, compositor(), "_NET_WM_PID").number();
  if (pid.value_or(0) <= 1) throw std::runtime_error("the compositor names no process");
  kill(static_cast<pid_t>(*pid), SIGTERM);
  if (!eventually([&] { return compositor() == None; })) throw std::runtime_error("the compositor stays");
  ended = true;
}

}  // namespace velnor::testing
