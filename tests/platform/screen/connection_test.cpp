#include <atomic>

#include "platform/linux/screen_services.hpp"
#include "support/testing.hpp"

#include "platform/linux/x11/event_thread.hpp"

namespace velnor::platform::x11 {
namespace {

using testing::must;

constexpr Window kNoSuchWindow = 0x1fffff0;

TEST(Connection, TrapSeesOnlyTheErrorsOfItsOwnRequests) {
  Connection x = must(Connection::open());
  XMapWindow(x.display(), kNoSuchWindow);

  ErrorTrap trap(x);
  XSelectInput(x.display(), x.root(), NoEventMask);
  EXPECT_EQ(trap.check(), Success);

  XWindowAttributes attributes;
  EXPECT_EQ(XGetWindowAttributes(x.display(), kNoSuchWindow, &attributes), 0);
  XSelectInput(x.display(), x.root(), SubstructureRedirectMask);  // The window manager has it.
  EXPECT_EQ(trap.check(), BadAccess);
}

TEST(Connection, MissingDisplayIsAnError) {
  const testing::ScopedEnv display("DISPLAY", "/nowhere:0");
  EXPECT_EQ(testing::error_of(Connection::open()), "cannot open the X display \"/nowhere:0\"");
}

TEST(EventThread, HandsOverTheEventsThatItsOwnWorkCauses) {
  std::atomic<int> events = 0;
  EventThread thread("test", must(Connection::open()),
                     [&](Connection&, XEvent& event) { events += event.type == DestroyNotify; });
  const int error = thread.call([](Connection& x) {
    ErrorTrap trap(x);
    const Window window = XCreateSimpleWindow(x.display(), x.root(), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(x.display(), window, StructureNotifyMask);
    XDestroyWindow(x.display(), window);
    return trap.check();  // Reads the event off the socket, where no poll will see it again.
  });
  EXPECT_EQ(error, Success);
  EXPECT_TRUE(testing::eventually([&] { return events == 1; }));
}

/// Sharing all windows must not become a way to see the whole screen.
TEST(Windows, RootIsNoWindow) {
  const auto root = static_cast<WindowNumber>(must(Connection::open()).root());
  EXPECT_FALSE(must(open_windows())->find(root));
}

}  // namespace
}  // namespace velnor::platform::x11
