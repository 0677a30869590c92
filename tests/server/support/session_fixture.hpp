#pragma once

#include "server/support/test_server.hpp"
#include "support/manual_clock.hpp"

namespace velnor::testing {

/// A server whose time stands still, with one more feature that writes down what reaches it.
class SessionFixture : public ::testing::Test {
 protected:
  SessionFixture() { restart_with({}); }

  void restart_with(std::vector<server::FeatureFactory> features);

  /// Gives what the feature has noted, such as "key a" or "release <client id> last", and starts afresh.
  std::vector<std::string> take_notes() { return notes_.exchange({}); }
  [[nodiscard]] bool sessions_come_to(std::size_t count);

  ManualClock clock_;
  TestHost host_{clock_};
  hub::Hub& hub_ = host_.hub;
  Guarded<std::vector<std::string>> notes_;
  std::optional<TestServer> server_;
};

}  // namespace velnor::testing
