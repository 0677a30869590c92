#include <signal.h>

#include "support/testing.hpp"

#include "platform/linux/x11/requests.hpp"

namespace velnor::capture {
namespace {

/// Ends the private desktop's compositor before the first test.
class NoCompositor final : public ::testing::Environment {
  void SetUp() override {
    ASSERT_NE(getenv("VELNOR_DESKTOP_DIR"), nullptr) << "run this through ./dev desktop";
    auto x = testing::must(platform::x11::Connection::open());
    const auto compositor = [&] { return XGetSelectionOwner(x.display(), x.atom("_NET_WM_CM_S0")); };
    ASSERT_TRUE(testing::eventually([&] { return compositor() != None; }));
    const auto pid = platform::x11::PropertyRequest(x, compositor(), "_NET_WM_PID").number();
    ASSERT_GT(pid, 1);
    kill(static_cast<pid_t>(*pid), SIGTERM);
    ASSERT_TRUE(testing::eventually([&] { return compositor() == None; }));
  }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new NoCompositor);

}  // namespace
}  // namespace velnor::capture
