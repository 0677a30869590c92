#include "net/server/http_server.hpp"

#include <unistd.h>

#include "base/text.hpp"
#include "net/support/blocking_socket.hpp"
#include "net/support/raw_connection.hpp"

namespace velnor::net {
namespace {

using namespace testing;

struct Greeting {
  std::string name;
  JSON_FIELDS(name)
};

Response greet(const Request& request) {
  const auto body = read_json_body<Greeting>(request);
  return body ? json_response(200, *body) : body.error();
}

Response list_values(const Request& request) { return json_response(200, request.query_values("a b")); }

Task<> echo(std::unique_ptr<WebSocket> socket) {
  while (auto text = (co_await socket->receive()).value_or(std::nullopt)) {
    if (!co_await socket->send(*std::move(text))) break;
  }
}

Task<Answer> upgrade_to_echo(Request) {
  co_return Upgrade(
      [](std::unique_ptr<WebSocket> socket, const Strand& strand) { spawn(strand, echo(std::move(socket))); });
}

class HttpServerTest : public ::testing::Test {
 protected:
  HttpServerTest() {
    Router router;
    router.post("/greet", blocking(runtime_, greet));
    router.get("/values", blocking(runtime_, list_values));
    router.get("/echo", upgrade_to_echo);
    server_.emplace(runtime_, must(Listener::bind({"127.0.0.1", 0})), std::move(router));
    port_ = server_->address().port;
  }

  Runtime runtime_;
  std::optional<HttpServer> server_;
  std::uint16_t port_;
};

TEST_F(HttpServerTest, RoutesByPathAndMethod) {
  EXPECT_EQ(raw_request(port_, "GET /values?a+b=1%2B1&c=2&a%20b=%zz+&a+b").body, R"(["1+1","%zz ",""])");
  EXPECT_EQ(raw_request(port_, "GET /values/").status, 404);

  const Response refused = raw_request(port_, "DELETE /values");
  EXPECT_EQ(refused.status, 405);
  EXPECT_EQ(find_header(refused.headers, "Allow"), "GET, HEAD");
}

TEST_F(HttpServerTest, JsonBodyIsRefusedByItsFault) {
  const struct {
    std::string type, body;
    int status;
  } cases[] = {
      {"application/json", R"({"name":"Ada"})", 200},
      {"Application/JSON; charset=utf-8", R"(["Ada"])", 200},
      {"text/plain", R"({"name":"Ada"})", 415},
      {"application/json", R"({"name":)", 400},
      {"application/json", "", 400},
      {"application/json", R"({"name":1})", 422},
      {"application/json", std::string(HttpServer::kMaxBodyBytes + 1, ' '), 413},
  };
  for (const auto& [type, body, status] : cases) {
    EXPECT_EQ(raw_request(port_, "POST /greet", {{"Content-Type", type}}, body).status, status) << body.substr(0, 20);
  }
}

TEST_F(HttpServerTest, MalformedRequestsAndHandshakesAreRefused) {
  const std::string upgrade = "Host: h\r\nConnection: upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: ";
  const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  const std::pair<std::string, int> cases[] = {
      {"\x16\x03\x01 hello\r\n", 400},
      {"GET / HTTP/1.1\r\nContent-Length: -1\r\n", 400},
      {"GET / HTTP/1.1\r\n" + std::string(70'000, 'x') + ": y\r\n", 431},
      {"GET /echo HTTP/1.1\r\n", 400},
      {"GET /echo HTTP/1.1\r\n" + upgrade + "13\r\n", 400},
      {"GET /echo HTTP/1.1\r\n" + upgrade + "8\r\n" + key, 400},
      {"GET /echo HTTP/1.0\r\n" + upgrade + "13\r\n" + key, 426},
      {"POST /echo HTTP/1.1\r\n" + upgrade + "13\r\n" + key, 405},
      {"GET /echo HTTP/1.1\r\n" + upgrade + "13\r\n" + key, 101},
  };
  for (const auto& [head, status] : cases) {
    RawConnection connection(port_);
    connection.send(head + "\r\n");
    EXPECT_EQ(connection.read_response().status, status) << head.substr(0, 120);
  }
}

TEST_F(HttpServerTest, OneConnectionCarriesSeveralRequestsWhileAnotherStalls) {
  RawConnection stalled(port_);
  stalled.send("GET /val");

  RawConnection connection(port_);
  connection.send("HEAD /values HTTP/1.1\r\n\r\nGET /values HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(find_header(connection.read_response(false).headers, "Content-Length"), "2");
  EXPECT_EQ(connection.read_response().body, "[]");
  EXPECT_EQ(connection.read_response().status, 0);
}

TEST_F(HttpServerTest, AnnouncingAHugeMessageReservesNoMemory) {
  const auto resident_bytes = [] {
    const std::string pages = must(fsutil::read_file("/proc/self/statm"));
    return std::stoll(std::string(text::split(pages, ' ').at(1))) * ::getpagesize();
  };
  const auto before = resident_bytes();
  std::vector<RawConnection> slow;
  for (int i = 0; i < 8; ++i) {
    RawConnection& connection = slow.emplace_back(port_);
    connection.send(
        "GET /echo HTTP/1.1\r\nHost: h\r\nConnection: upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    ASSERT_EQ(connection.read_response().status, 101);
    // The header of a masked text frame of 63 MiB, and the first 4 KiB of it.
    connection.send(std::string("\x81\xff\0\0\0\0\x03\xf0\0\0\0\0\0\0", 14) + std::string(4096, 'x'));
  }
  BlockingSocket other(fmt::format("ws://127.0.0.1:{}/echo", port_));
  other.send(std::string(300'000, 'y'));
  EXPECT_EQ(other.receive(), std::string(300'000, 'y'));
  EXPECT_LT(resident_bytes() - before, 60 << 20);
}

TEST_F(HttpServerTest, StoppingClosesConnectionsAndFreesThePortButLeavesWebSockets) {
  BlockingSocket socket(fmt::format("ws://127.0.0.1:{}/echo", port_));
  RawConnection idle(port_);
  idle.send("GET /values HTTP/1.1\r\n\r\n");
  ASSERT_EQ(idle.read_response().status, 200);

  server_.reset();
  EXPECT_EQ(idle.read_response().status, 0);
  EXPECT_TRUE(Listener::bind({"127.0.0.1", port_}));
  socket.send("still here");
  EXPECT_EQ(socket.receive(), "still here");
}

TEST_F(HttpServerTest, CanBeDestroyedAfterTheRuntimeHasShutDown) {
  RawConnection idle(port_);
  idle.send("GET /values HTTP/1.1\r\n\r\n");
  ASSERT_EQ(idle.read_response().status, 200);
  runtime_.shutdown();
  server_.reset();
  EXPECT_EQ(idle.read_response().status, 0);
}

}  // namespace
}  // namespace velnor::net
