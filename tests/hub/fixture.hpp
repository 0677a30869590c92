#pragma once

#include <atomic>
#include <set>

#include "hub/network/network.hpp"
#include "hub/support/test_hub.hpp"
#include "store/database.hpp"
#include "support/manual_clock.hpp"

namespace velnor::hub {

using namespace velnor::testing;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

/// A callback's one result, which may arrive on another thread.
template <class T>
class Awaited {
 public:
  auto callback() {
    return [this](T value) {
      const auto slot = value_.lock();
      EXPECT_FALSE(*slot) << "called twice";
      slot->emplace(std::move(value));
    };
  }
  bool arrived() const { return value_.lock()->has_value(); }
  T take() {
    EXPECT_TRUE(eventually([&] { return arrived(); }));
    return std::move(value_.lock()->value());
  }

 private:
  Guarded<std::optional<T>> value_;
};

/// One "auth" message and what became of it.
class Attempt {
 public:
  Attempt(const Hub& hub, const AuthRequest& request)
      : waiting_(hub.authenticator().authenticate(request, [this] { was_pending = true; }, outcome_.callback())) {}

  /// "waiting", "admitted" or the reason for the rejection. An admitted connection ends here.
  std::string_view verdict() {
    if (!outcome_.arrived()) return "waiting";
    const AuthOutcome outcome = outcome_.take();
    return outcome ? "admitted" : name_of(outcome.error());
  }
  void abandon() { waiting_.reset(); }

  bool was_pending = false;

 private:
  Awaited<AuthOutcome> outcome_;
  Subscription waiting_;
};

struct NetworkFacts {
  std::vector<InterfaceAddress> addresses{{"lo", "127.0.0.1"}, {"eth0", "192.168.1.20"}};
  std::optional<tailscale::Snapshot> vpn;
  int vpn_probes = 0;
};

/// The libraries above the hub, reduced to a record of what it asked of them.
class Surroundings final : public SettingsWindow,
                           public SharedSources,
                           public VirtualMonitorControl,
                           public TerminalControl {
 public:
  explicit Surroundings(Ports& ports) {
    links_.push_back(ports.settings_window.connect(*this));
    links_.push_back(ports.sources.connect(*this));
    links_.push_back(ports.virtual_monitors.connect(*this));
    links_.push_back(ports.terminals.connect(*this));
    links_.push_back(ports.input_trust.connect(*this));
  }

  std::atomic<int> windows_shown = 0;
  std::atomic<int> capability_probes = 0;
  std::atomic<bool> capable = true;
  std::function<Result<>()> while_creating = [] { return Result<>(); };
  Guarded<std::set<std::string>> monitors;
  Guarded<std::vector<std::string>> calls;

 private:
  void show_for_operator() override { ++windows_shown; }
  bool is_capable() override { return ++capability_probes, capable; }
  std::vector<protocol::MediaSource> approved_sources() override {
    return {{.id = "display:1", .title = "Main", .width = 800, .height = 600}};
  }

  std::optional<AgentVirtualMonitorPreview> preview(MonitorSize size) override {
    if (size.width < 320) return std::nullopt;
    return {{static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height)}};
  }
  Result<std::string> create_for(const std::string& client_id, const std::string&, MonitorSize) override {
    TRY(while_creating());
    monitors.lock()->insert(client_id);
    return "display:7";
  }
  void destroy_for(const std::string& client_id) override { monitors.lock()->erase(client_id); }
  std::vector<ActiveMonitor> active() override {
    std::vector<ActiveMonitor> all;
    for (const std::string& owner : monitors.copy()) all.push_back({owner, "", "display:7"});
    return all;
  }
  void switch_changed(bool on) override { calls.lock()->push_back(on ? "monitors on" : "monitors off"); }

  std::vector<ActiveTerminal> terminal_census() override { return {}; }
  void close_terminals_for(const std::string& client_id) override { calls.lock()->push_back("close " + client_id); }
  void close_all_terminals() override { calls.lock()->push_back("close all"); }
  void forget_tmux() override { calls.lock()->push_back("forget tmux"); }

  std::vector<Subscription> links_;
};

/// A real hub on a real SQLite file, with a clock and a network of the test's making.
class HubTest : public ::testing::Test {
 protected:
  HubTest() { restart(); }

  void restart() {
    events.reset();
    above.reset();
    hub.reset();
    hub = open_hub(dir.path(), clock, std::make_unique<Probe>(network));
    above.emplace(hub->ports());
    events.emplace(*hub);
  }

  /// Goes to the file behind the hub's back.
  store::Database database() const { return must(store::Database::open(dir.path() / "store.sqlite")); }
  void sql(const std::string& statements) const { must(database().execute_batch(statements.c_str())); }
  std::int64_t count_rows(std::string_view table) const {
    std::int64_t count = 0;
    must(database().query(fmt::format("SELECT count(*) FROM {}", table), {},
                          [&](const store::Row& row) { must(row.read(count)); }));
    return count;
  }
  /// From now on the store fails this kind of statement, such as "DELETE ON oauth_tokens".
  void refuse(std::string_view statement) const {
    sql(fmt::format("CREATE TRIGGER refusal BEFORE {} BEGIN SELECT RAISE(ABORT, 'disk trouble'); END", statement));
  }
  void stop_refusing() const { sql("DROP TRIGGER refusal"); }

  std::int64_t in_ms(std::chrono::seconds delay) const {
    return std::chrono::floor<std::chrono::milliseconds>((clock.wall() + delay).time_since_epoch()).count();
  }

  fsutil::TempDir dir = temp_dir();
  ManualClock clock;
  NetworkFacts network;
  std::optional<Hub> hub;
  std::optional<Surroundings> above;
  std::optional<EventLog> events;

 private:
  struct Probe final : NetworkProbe {
    explicit Probe(NetworkFacts& given) : facts(given) {}
    std::vector<InterfaceAddress> addresses() override { return facts.addresses; }
    std::optional<tailscale::Snapshot> vpn() override { return ++facts.vpn_probes, facts.vpn; }
    NetworkFacts& facts;
  };
};

}  // namespace velnor::hub
