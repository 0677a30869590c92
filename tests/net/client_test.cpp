#include "net/client.hpp"

#include "net/support/stand_in.hpp"
#include "net/url.hpp"
#include "support/async.hpp"
#include "support/manual_clock.hpp"

namespace velnor::net {
namespace {

using namespace velnor::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string socket_url(const StandIn& server) { return "ws" + server.origin().substr(4) + "/socket"; }

class Client : public ::testing::Test {
 protected:
  ~Client() override { runtime_.shutdown(); }

  template <class T>
  T run(Task<T> task) {
    return block_on(strand_, std::move(task));
  }

  ManualClock clock_;
  Runtime runtime_;
  Strand strand_ = make_strand(runtime_);
};

TEST(Url, KeepsWhatARequestNeedsAndEncodesWhatIsAdded) {
  Url url = must(Url::parse("HTTPS://user:secret@[::1]:8443/a%20b?x=1#fragment"));
  url.append_query("name", "Ann's Mac+/=~é");
  EXPECT_EQ(url.text(), "https://[::1]:8443/a%20b?x=1&name=Ann%27s+Mac%2B%2F%3D%7E%C3%A9");
  EXPECT_EQ(must(url.resolve("c?d")).text(), "https://[::1]:8443/c?d");
  EXPECT_EQ(encode_segment("a/../b?c#d e"), "a%2F..%2Fb%3Fc%23d%20e");

  for (const char* bad : {"", "example.org", "/path", "file:///etc", "http://host:99999", "http://host/a b\r\nX: y"}) {
    EXPECT_FALSE(Url::parse(bad)) << bad;
  }
}

TEST_F(Client, SendsTheRequestAndReturnsAnyStatus) {
  StandIn server;
  server.answer("PUT /thing", {.status = 409, .headers = {{"X-Reason", "taken"}}, .body = "no"});
  const std::string body(3 << 20, 'x');

  const Response response = must(fetch_blocking(
      {.method = "PUT", .url = server.origin() + "/thing?v=1", .headers = {{"X-A", "b"}}, .body = body}));

  EXPECT_EQ(status_text(response.status), "409 Conflict");
  EXPECT_EQ(find_header(response.headers, "x-reason"), "taken");
  EXPECT_EQ(response.body, "no");
  const auto request = server.requests().at(0);
  EXPECT_EQ(request.query, "v=1");
  EXPECT_EQ(request.header("x-a"), "b");
  EXPECT_TRUE(request.body == body);
}

TEST_F(Client, HeadersCannotBreakOutOfTheirLine) {
  StandIn server;
  for (const Headers& headers : {Headers{{"X-Key", "secret\r\nX-Other: 1"}}, Headers{{"X: 1\r\nY", "secret"}}}) {
    const auto refused = fetch_blocking({.url = server.origin(), .headers = headers});
    EXPECT_THAT(error_of(refused), ::testing::AllOf(HasSubstr("invalid"), ::testing::Not(HasSubstr("secret"))));
    EXPECT_FALSE(run(connect_websocket(clock_, socket_url(server), headers)));
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Client, ABodyThatIsCutOrTooLongFailsUnlessTheStatusSuffices) {
  StandIn server;
  server.answer("GET /cut", {.status = 201, .headers = {{"Content-Length", "9"}}, .body = "abc"});
  server.answer("GET /long", 201, "0123456789A");
  for (const char* path : {"/cut", "/long"}) {
    ClientRequest request{.url = server.origin() + path, .max_response_bytes = 10};
    EXPECT_FALSE(fetch_blocking(request)) << path;
    request.status_suffices = true;
    const Response response = must(fetch_blocking(request));
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, "");
  }
}

TEST_F(Client, RedirectsAreFollowedOnlyOnRequestAndWithoutTheHeaders) {
  StandIn first;
  StandIn second;
  first.answer("GET /a", {.status = 302, .headers = {{"Location", second.origin() + "/b"}}});
  first.answer("GET /loop", {.status = 307, .headers = {{"Location", "loop"}}});
  second.answer("GET /b", 200, "here");

  ClientRequest request{.url = first.origin() + "/a", .headers = {{"x-api-key", "secret"}}};
  EXPECT_EQ(must(fetch_blocking(request)).status, 302);
  request.follow_redirects = true;
  EXPECT_EQ(must(fetch_blocking(request)).body, "here");
  EXPECT_EQ(second.requests().at(0).header("x-api-key"), "");
  request.url = first.origin() + "/loop";
  EXPECT_EQ(error_of(fetch_blocking(request)), "too many redirects");
}

TEST_F(Client, AServerThatNeverAnswersTimesOut) {
  StandIn server;
  server.stall("GET /socket");
  auto response = start(strand_, fetch(clock_, {.url = server.origin() + "/socket", .time_limit = 5s}));
  auto socket = start(strand_, connect_websocket(clock_, socket_url(server), {}, 5s));
  ASSERT_TRUE(eventually([&] { return server.requests().size() == 2 && clock_.pending_timers() == 2; }));

  clock_.advance(5s);

  EXPECT_EQ(error_of(await(std::move(response))), "timed out");
  EXPECT_EQ(error_of(await(std::move(socket))), "timed out");
}

TEST_F(Client, AWebSocketCarriesTextUntilEitherSideEndsIt) {
  StandIn server;
  auto socket = must(run(connect_websocket(clock_, socket_url(server), {{"x-api-key", "key"}})));
  EXPECT_EQ(server.requests().at(0).header("x-api-key"), "key");
  server.send("hello");
  EXPECT_EQ(must(run(socket->receive())), "hello");
  must(run(socket->send("bye")));
  must(run(socket->ping("there?")));
  run(socket->close());
  EXPECT_EQ(server.take_message(), "bye");
  EXPECT_THAT(server.control_frames(), ElementsAre("ping there?", "close"));

  socket = must(run(connect_websocket(clock_, socket_url(server))));
  server.hang_up();
  EXPECT_EQ(must(run(socket->receive())), std::nullopt);

  server.answer("GET /socket", 401);
  EXPECT_EQ(error_of(run(connect_websocket(clock_, socket_url(server)))), "the server answered 401 Unauthorized");
}

TEST_F(Client, TlsNeedsATrustedCertificateThatNamesTheHost) {
  const auto folder = temp_dir();
  const ScopedEnv roots("SSL_CERT_FILE", folder.path() / "roots");
  const struct {
    const char* names;
    bool trusted;
    std::string host;
    std::string refusal;
  } cases[] = {
      {"IP:127.0.0.1", true, "127.0.0.1", ""},
      {"DNS:localhost", true, "localhost", ""},
      {"IP:127.0.0.1", false, "127.0.0.1", "invalid certificate: self-signed certificate"},
      {"IP:127.0.0.2", true, "127.0.0.1", "invalid certificate: IP address mismatch"},
      {"DNS:other.invalid,IP:127.0.0.1", true, "localhost", "invalid certificate: hostname mismatch"},
  };
  for (const auto& [names, trusted, host, refusal] : cases) {
    SCOPED_TRACE(names);
    const auto certificate = Certificate::issue(names);
    must(fsutil::write_atomic(folder.path() / "roots", trusted ? certificate.pem : ""));
    StandIn server(certificate);
    Url url = must(Url::parse(server.origin()));
    url.host = host;

    const std::string expected = refusal.empty() ? "(succeeded)" : refusal;
    EXPECT_EQ(error_of(fetch_blocking({.url = url.text()})), expected);
    url.scheme = "wss";
    EXPECT_EQ(error_of(run(connect_websocket(clock_, url.text()))), expected);
    EXPECT_EQ(server.requests().size(), refusal.empty() ? 2 : 0);
  }
}

}  // namespace
}  // namespace velnor::net
