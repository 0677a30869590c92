// What a local program can send to the agents' server: the OAuth endpoints, the bearer check, the request guard and
// JSON-RPC at /mcp. The first byte picks the door, the rest is what comes through it.
#include <cstdlib>

#include "base/clock.hpp"
#include "hub/support/test_hub.hpp"
#include "mcp/authorization.hpp"
#include "mcp/guard.hpp"
#include "mcp/server.hpp"

namespace velnor::mcp {
namespace {

constexpr std::uint16_t kPort = 36401;

struct Doors {
  SystemClock clock;
  testing::TestHub hub{clock};
  Authorization authorization{hub, "http://127.0.0.1:36401"};
  McpServer server{hub, Toolbox{}};
  std::string session;

  Doors() {
    net::Request hello = json_post(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    const auto answer = std::get<net::Response>(server.post(hello, "agent"));
    session = std::string(net::find_header(answer.headers, "Mcp-Session-Id").value_or(""));
    if (session.empty()) std::abort();
  }

  static net::Request json_post(std::string body) {
    net::Request request{.method = "POST", .body = std::move(body)};
    request.headers.emplace_back("Content-Type", "application/json");
    return request;
  }
  static net::Request form_post(std::string body) {
    net::Request request{.method = "POST", .body = std::move(body)};
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    return request;
  }
};

Doors& doors() {
  static Doors shared;
  return shared;
}

}  // namespace
}  // namespace velnor::mcp

extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size) {
  using namespace velnor;
  using namespace velnor::mcp;
  if (size == 0) return 0;
  Doors& at = doors();
  std::string rest(data + 1, size - 1);
  switch (data[0]) {
    case 'M': {
      net::Request request = Doors::json_post(std::move(rest));
      request.headers.emplace_back("Mcp-Session-Id", at.session);
      (void)at.server.post(request, "agent");
      break;
    }
    case 'R': (void)at.authorization.register_client(Doors::json_post(std::move(rest))); break;
    case 'T': (void)at.authorization.token(Doors::form_post(std::move(rest))); break;
    case 'C': (void)at.authorization.begin_consent(Doors::form_post(std::move(rest)), [] {}); break;
    case 'A': {
      net::Request request{.method = "GET", .path = "/authorize", .query = std::move(rest)};
      (void)at.authorization.authorize(request);
      break;
    }
    case 'B': {
      net::Request request{.method = "POST", .path = "/mcp"};
      request.headers.emplace_back("Authorization", std::move(rest));
      (void)at.authorization.bearer(request);
      break;
    }
    case 'H': {
      // "host origin"
      net::Request request{.method = "POST", .path = "/mcp"};
      const auto split = rest.find(' ');
      request.headers.emplace_back("Host", rest.substr(0, split));
      if (split != std::string::npos) request.headers.emplace_back("Origin", rest.substr(split + 1));
      (void)refuse_foreign(request, kPort);
      (void)is_acceptable_redirect(rest);
      break;
    }
    default: break;
  }
  return 0;
}
