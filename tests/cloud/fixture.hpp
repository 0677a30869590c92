#pragma once

#include "cloud/account/credentials.hpp"
#include "hub/events.hpp"
#include "hub/network/network.hpp"
#include "hub/support/test_hub.hpp"
#include "net/support/stand_in.hpp"
#include "support/async.hpp"
#include "support/manual_clock.hpp"

namespace velnor::cloud {

using namespace velnor::testing;

/// A real hub on a manual clock, with the stand-in as its cloud. A fixture that adds tasks of its own shuts the runtime
/// down in its destructor.
class CloudTest : public ::testing::Test {
 protected:
  ~CloudTest() override { EXPECT_THAT(log_.text(), ::testing::Not(::testing::HasSubstr("secret-key"))); }

  template <class T>
  T run(Task<T> task) {
    return block_on(strand_, std::move(task));
  }

  void sign_in(const std::string& key = "secret-key") { sign_in(key, service_); }
  void sign_in(const std::string& key, const StandIn& issuer) {
    must(hub_.relay().set_cloud_credentials_json(json::write(Credentials{issuer.origin(), "k1", key})));
  }

  /// Ends the test unless the host comes to wait for exactly this long.
  void wait_for_timer(Duration duration) {
    if (eventually([&] { return clock_.until_next_timer() == duration; })) return;
    throw std::runtime_error(fmt::format("nothing waits for {} s: {} timers, the next in {} ms; the log says:\n{}",
                                         duration / 1s, clock_.pending_timers(), clock_.until_next_timer() / 1ms,
                                         log_.text()));
  }

  void pass(Duration duration) {
    wait_for_timer(duration);
    clock_.advance(duration);
  }

  /// The payloads so far.
  json::Array events(const std::string& name) { return (*events_.lock())[name]; }

  class FixedNetwork final : public hub::NetworkProbe {
    std::vector<hub::InterfaceAddress> addresses() override {
      return {{"lo", "127.0.0.1"}, {"eth0", "192.168.1.2"}, {"usb0", "169.254.0.2"}, {"vpn0", "100.64.0.2"}};
    }
    std::optional<hub::tailscale::Snapshot> vpn() override { return std::nullopt; }
  };

  const CapturedLog log_;
  StandIn service_;
  const ScopedEnv api_origin_{"VELNOR_CLOUD_API", service_.origin()};
  const fsutil::TempDir folder_ = temp_dir();
  ManualClock clock_;
  const hub::Hub hub_ = open_hub(folder_.path(), clock_, std::make_unique<FixedNetwork>());
  Guarded<std::map<std::string, json::Array>> events_;
  const Subscription listening_ = hub_.events().listen([this](std::string_view name, std::string_view payload) {
    (*events_.lock())[std::string(name)].push_back(parse_json(payload));
  });
  Runtime runtime_;
  const Strand strand_ = make_strand(runtime_);
};

}  // namespace velnor::cloud
