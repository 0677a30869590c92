#include "cloud/relay/broker.hpp"

#include "cloud/fixture.hpp"
#include "cloud/relay/registration.hpp"
#include "hub/identity.hpp"
#include "hub/network/network.hpp"
#include "net/url.hpp"

namespace velnor::cloud {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using State = BrokerStatus::State;

/// The test plays both the relay and the sessions.
class Broker : public CloudTest {
 protected:
  struct Session {
    std::unique_ptr<server::Transport> transport;
    protocol::IceServers ice;
  };

  ~Broker() override { runtime_.shutdown(); }

  std::string route() const { return "GET /v1/broker/host/" + hub_.identity().host_id(); }

  void wait_for_state(State state) {
    if (!eventually([&] { return broker_.status().state == state; }))
      throw std::runtime_error(json::write(broker_.status()));
  }

  /// Accepts the host's `count`th attempt to register.
  void accept_registration(std::size_t count) {
    ASSERT_TRUE(eventually([&] { return service_.requests().size() == count && service_.open_sockets() == 1; }));
    service_.send(R"({"type":"registered","iceServers":["stun:first","stun:second"]})");
    wait_for_state(State::online);
  }

  void go_online() {
    sign_in();
    must(hub_.relay().set_broker_enabled(true));
    accept_registration(1);
  }

  void announce(std::string_view type, std::string_view peer) {
    service_.send(json::write(json::Object{{"type", type}, {"peer", peer}}));
  }

  Session join(std::string_view peer) {
    announce("peer-joined", peer);
    return next_session();
  }

  Session next_session() { return std::move(*run(sessions_.pop())); }

  std::string next_envelope() {
    std::optional<std::string> text;
    return eventually([&] { return (text = service_.take_message()).has_value(); }) ? *text : "(nothing)";
  }

  /// Shows that the host has handled all that the relay sent, and had nothing else to say.
  void expect_silence() {
    service_.send(R"({"type":"signal","peer":"stranger","payload":""})");
    EXPECT_EQ(next_envelope(), R"({"type":"drop-peer","peer":"stranger"})");
  }

  static bool ends(const Session& session) {
    return eventually([&] { return session.transport->ended(); });
  }

  Mailbox<Session> sessions_;
  BrokerHub broker_{hub_, runtime_, "1.2.3",
                    [this](std::unique_ptr<server::Transport> transport, protocol::IceServers ice) {
                      sessions_.push({std::move(transport), std::move(ice)});
                    }};
};

TEST_F(Broker, TheRegistrationSaysWhoAndWhereTheHostIs) {
  const hub::Identity& identity = hub_.identity();
  const std::string expected = fmt::format(
      "wss://relay.invalid:8/v1/broker/host/{}?a=b&name=Test+Host&platform=macos&publicKey={}&appVersion=1.0%2B7",
      identity.host_id(), net::encode_segment(identity.public_key_text()));
  const auto url = [&] { return must(registration_url(hub_, "https://relay.invalid:8/path?a=b", "1.0+7")); };
  must(hub_.network().set_interface_enabled("vpn0", true));
  EXPECT_EQ(url(), expected + "&clientOrigins=http%3A%2F%2F192.168.1.2%3A36400%2Chttp%3A%2F%2F100.64.0.2%3A36400");
  for (const char* id : {"vpn0", "eth0"}) must(hub_.network().set_interface_enabled(id, false));
  EXPECT_EQ(url(), expected);
  EXPECT_EQ(error_of(registration_url(hub_, "gopher://a", "1")), "origin gopher://a has no ws scheme");
}

TEST_F(Broker, StaysRegisteredUntilItIsSwitchedOff) {
  go_online();
  EXPECT_EQ(service_.requests(route()).at(0).header("x-api-key"), "secret-key");
  const Session session = join("a");
  for (const char* text : {"pong", "hello", R"({"type":"error","code":"busy"})"}) service_.send(text);
  sign_in();  // Nothing has changed.
  pass(30s);
  EXPECT_TRUE(eventually([&] { return service_.control_frames() == std::vector<std::string>(2, "ping ping"); }));
  expect_silence();
  EXPECT_EQ(events("cloud-broker:changed").size(), 3);  // The switch, connecting, online.

  must(hub_.relay().set_broker_enabled(false));
  wait_for_state(State::disabled);
  EXPECT_TRUE(session.transport->ended());
  EXPECT_THAT(service_.control_frames(), Contains("close"));
  EXPECT_EQ(service_.requests().size(), 1);
}

TEST_F(Broker, AnotherSignInRegistersAnew) {
  go_online();
  const Session session = join("a");
  sign_in("second-secret-key");
  accept_registration(2);
  EXPECT_EQ(service_.requests().at(1).header("x-api-key"), "second-secret-key");
  EXPECT_TRUE(session.transport->ended());

  const Session stranded = join("b");
  service_.hang_up();
  wait_for_timer(1s);
  stranded.transport->send("for the second account's relay only");
  sign_in("third-secret-key");
  pass(1s);
  accept_registration(3);
  expect_silence();
  EXPECT_TRUE(stranded.transport->ended());
}

TEST_F(Broker, RetriesAtLengtheningIntervalsAndGivesUpOnAStalledHandshake) {
  service_.answer(route(), 401);
  sign_in();
  must(hub_.relay().set_broker_enabled(true));
  for (const Duration delay : {1s, 2s, 4s, 8s, 16s, 32s, 60s}) pass(delay);
  wait_for_timer(60s);
  EXPECT_EQ(json::write(broker_.status()),
            R"({"state":"error","detail":"connect failed: the server answered 401 Unauthorized"})");

  service_.stall(route());
  pass(60s);
  wait_for_timer(15s);
  must(hub_.relay().set_broker_enabled(false));
  pass(15s);
  wait_for_timer(60s);
  EXPECT_EQ(broker_.status().detail, "connect failed: timed out");
  pass(60s);
  wait_for_state(State::disabled);
}

TEST_F(Broker, CarriesSignalsBetweenAPeerAndItsSession) {
  go_online();
  service_.send(
      R"({"type":"peer-joined","peer":"a","turnServers":[{"urls":["turn:t"],"username":"u","credential":"c"}]})");
  announce("peer-joined", "a");
  service_.send(R"({"type":"signal","peer":"a","payload":"hello"})");
  Session session = next_session();
  expect_silence();
  EXPECT_EQ(sessions_.size(), 0);
  EXPECT_EQ(session.ice.stun, "stun:first");
  EXPECT_EQ(session.ice.turn.at(0).username, "u");
  EXPECT_EQ(session.transport->try_receive(), "hello");

  session.transport->send("last words");
  session.transport.reset();
  EXPECT_EQ(next_envelope(), R"({"type":"signal","peer":"a","payload":"last words"})");
  EXPECT_EQ(next_envelope(), R"({"type":"drop-peer","peer":"a"})");
  expect_silence();
}

TEST_F(Broker, AnOldSessionCannotSpeakForOrEndThePeerThatRejoined) {
  go_online();
  Session old = join("a");
  announce("peer-left", "a");
  const Session fresh = join("a");
  EXPECT_TRUE(old.transport->ended());

  old.transport->send("stale");
  old.transport.reset();
  fresh.transport->send("fresh");
  EXPECT_EQ(next_envelope(), R"({"type":"signal","peer":"a","payload":"fresh"})");
  EXPECT_FALSE(fresh.transport->ended());
}

TEST_F(Broker, AfterAShortOutageOnlyThePeersThatAreAnnouncedAgainStay) {
  go_online();
  const Session kept = join("kept");
  const Session gone = join("gone");
  service_.hang_up();
  wait_for_timer(1s);
  EXPECT_EQ(broker_.status().detail, "broker closed the socket");
  kept.transport->send("waiting");
  EXPECT_EQ(kept.transport->backlog(), 7);

  pass(1s);
  accept_registration(2);
  EXPECT_EQ(next_envelope(), R"({"type":"signal","peer":"kept","payload":"waiting"})");
  EXPECT_EQ(kept.transport->backlog(), 0);
  announce("peer-joined", "kept");
  const Session newcomer = join("new");
  pass(3s);

  EXPECT_EQ(next_envelope(), R"({"type":"drop-peer","peer":"gone"})");
  expect_silence();
  EXPECT_TRUE(gone.transport->ended());
  EXPECT_FALSE(kept.transport->ended() || newcomer.transport->ended());
}

TEST_F(Broker, ALongOutageEndsTheSessions) {
  go_online();
  const Session session = join("a");
  service_.answer(route(), 503);
  service_.hang_up();
  for (const Duration delay : {1s, 2s, 4s, 5s, 5s, 5s}) pass(delay);
  wait_for_timer(5s);
  EXPECT_FALSE(session.transport->ended());  // After 22 s.

  pass(5s);
  EXPECT_TRUE(ends(session));
  wait_for_timer(60s);
  EXPECT_THAT(log_.text(), HasSubstr("tearing down orphaned sessions peers=1"));
}

}  // namespace
}  // namespace velnor::cloud
