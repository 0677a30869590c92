#include "server/support/session_fixture.hpp"

namespace velnor::server {
namespace {

using namespace std::string_literals;
using namespace testing;
using namespace protocol::client;
using ::testing::IsEmpty;

using BadInput = SessionFixture;

TEST_F(BadInput, MalformedMessagesAreIgnored) {
  TestClient client = server_->admit();
  for (const std::string& text : {""s, "{"s, "7"s, R"({"type":"no-such"})"s, R"({"type":"ping","id":"a","ts":1.5})"s,
                                  std::string(100'000, '[')}) {
    client.send(text);
  }
  EXPECT_THAT(client.sync(), IsEmpty());
}

TEST_F(BadInput, OversizedMessageEndsOnlyItsOwnConnection) {
  TestClient bystander = server_->admit();
  TestClient client = server_->connect();
  client.send(std::string(net::HttpServer::kMaxMessageBytes + 1, ' '));
  EXPECT_THAT(client.until_closed(), IsEmpty());
  EXPECT_THAT(bystander.sync(), IsEmpty());
}

TEST_F(BadInput, ClientThatNeverReadsIsDroppedAndDelaysNobody) {
  TestClient bystander = server_->admit();
  TestClient deaf = server_->connect();
  const std::string ping = json::write(Ping{std::string(1 << 20, 'x')});
  for (int megabytes = 0; server_->sessions().count() == 2; ++megabytes) {
    ASSERT_LT(megabytes, 100);
    deaf.send(ping);
    bystander.sync();
  }
  EXPECT_THAT(bystander.sync(), IsEmpty());
}

/// Sends as many megabytes as a "text" asks for, as fast as the client takes them.
class Firehose final : public Feature {
 public:
  explicit Firehose(Session& session) : session_(session) {
    session.on<Text>([this](const Text& text) { pour(std::stoi(text.text)); });
  }

 private:
  void pour(int megabytes) {
    for (; megabytes > 0 && !session_.congested(protocol::Channel::term); --megabytes) {
      session_.send(protocol::host::TerminalOutput{"tab", std::string(1 << 20, 'x')}, protocol::Channel::term);
    }
    if (megabytes > 0) session_.when_clear(protocol::Channel::term, [this, megabytes] { pour(megabytes); });
  }

  Session& session_;
};

TEST_F(BadInput, FeatureThatHeedsCongestionLosesNothingAndTheClientIsStillHeard) {
  restart_with({feature<Firehose>()});
  TestClient client = server_->admit();
  constexpr int kMegabytes = 40;
  client.send(Text{std::to_string(kMegabytes)});
  const std::size_t before_the_pong = client.sync().size();
  ASSERT_LT(before_the_pong, kMegabytes);
  for (std::size_t i = before_the_pong; i < kMegabytes; ++i) ASSERT_TRUE(client.socket().receive());
  EXPECT_THAT(client.sync(), IsEmpty());
}

}  // namespace
}  // namespace velnor::server
