#include "cli/sign_in.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/base64.hpp"
#include "base/crypto.hpp"
#include "base/env.hpp"
#include "base/json.hpp"
#include "base/process.hpp"
#include "mcp/connection.hpp"
#include "net/client.hpp"
#include "net/server/listener.hpp"
#include "net/server/request.hpp"
#include "net/url.hpp"

namespace velnor::cli {
namespace {

constexpr Duration kConsentTime = 330s;

struct Registered {
  std::string client_id;
  JSON_FIELDS_SNAKE(client_id)
};

struct Tokens {
  std::string access_token;
  std::optional<std::string> refresh_token;
  JSON_FIELDS_SNAKE(access_token, refresh_token)
};

std::string form(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  std::string body;
  for (const auto& [key, value] : fields) {
    body += fmt::format("{}{}={}", body.empty() ? "" : "&", key, net::encode_segment(value));
  }
  return body;
}

Result<net::Response> post(const std::string& url, std::string body, std::string_view type) {
  return net::fetch_blocking(
      {.method = "POST", .url = url, .headers = {{"Content-Type", std::string(type)}}, .body = std::move(body)});
}

/// Waits for the browser to come back to `listener` and answers it; gives the query that it brought.
Result<std::string> await_callback(const net::Listener& listener) {
  const Instant deadline = std::chrono::steady_clock::now() + kConsentTime;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd wait{listener.fd(), POLLIN, 0};
    if (::poll(&wait, 1, 1000) <= 0) continue;
    auto accepted = TRY(listener.accept());
    if (!accepted) continue;
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      pollfd readable{accepted->socket.get(), POLLIN, 0};
      if (::poll(&readable, 1, 5000) <= 0) break;
      const ssize_t got = ::recv(accepted->socket.get(), buffer, sizeof buffer, 0);
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t space = head.find(' ');
    const std::size_t end = head.find(' ', space + 1);
    if (space == std::string::npos || end == std::string::npos) continue;
    const std::string target = head.substr(space + 1, end - space - 1);
    if (!target.starts_with("/callback")) continue;
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n"
        "<!doctype html><title>Velnor</title><p style=\"font:15px system-ui;margin:40px\">Done. You can close this "
        "tab and go back to your agent.</p>";
    (void)!::send(accepted->socket.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
    const std::size_t mark = target.find('?');
    return mark == std::string::npos ? "" : target.substr(mark + 1);
  }
  return fail("nobody answered in the browser in time");
}

std::optional<std::string> field(const std::string& query, std::string_view name) {
  net::Request fields;
  fields.query = query;
  auto values = fields.query_values(name);
  if (values.empty()) return std::nullopt;
  return std::move(values.front());
}

}  // namespace

struct SignIn::Stored {
  std::string server;
  std::string client_id;
  std::string redirect_uri;
  std::string refresh_token;
  JSON_FIELDS_SNAKE(server, client_id, redirect_uri, refresh_token)
};

Result<SignIn> SignIn::open() {
  const fs::path data = TRY(env::data_dir(), "finding Velnor's data folder");
  const auto url = mcp::read_connection_url(mcp::connection_path(data));
  if (!url) return fail("Velnor is not running (no connection file in {})", (data / "mcp").string());
  const fs::path config = TRY(env::config_home(), "finding the configuration folder");
  return SignIn(*url, config / "velnor" / "credentials.json");
}

Result<> SignIn::authorize(Stored& stored) {
  // The browser comes back to a port of this process, which only it listens on.
  const auto listener = TRY(net::Listener::bind({"127.0.0.1", 0}), "listening for the browser");
  const std::string redirect_uri = fmt::format("http://127.0.0.1:{}/callback", listener.address().port);
  const auto registered = TRY(post(base_url_ + "/register",
                                   json::write(json::Object{{"client_name", "Velnor CLI"},
                                                            {"redirect_uris", json::Array{redirect_uri}},
                                                            {"token_endpoint_auth_method", "none"}}),
                                   "application/json"),
                              "registering");
  if (registered.status != 201) return fail("registering: {} {}", registered.status, registered.body);
  const auto app = TRY(json::read<Registered>(registered.body));

  const std::string verifier = crypto::random_token();
  const std::string state = crypto::random_token();
  const std::string url = base_url_ + "/authorize?" +
                          form({{"response_type", "code"},
                                {"client_id", app.client_id},
                                {"redirect_uri", redirect_uri},
                                {"code_challenge", base64::encode_url(crypto::sha256(verifier))},
                                {"code_challenge_method", "S256"},
                                {"state", state},
                                {"scope", "mcp"}});
  fmt::print(stderr, "velnor: approve this tool in Velnor's Settings window; opening {}\n", url);
  if (!process::spawn_detached({{"xdg-open", url}})) fmt::print(stderr, "velnor: open that address in a browser\n");

  const std::string query = TRY(await_callback(listener));
  if (field(query, "state") != state) return fail("the browser came back from another sign-in");
  if (const auto error = field(query, "error")) {
    return fail("not signed in: {}", field(query, "error_description").value_or(*error));
  }
  const auto answer = TRY(post(base_url_ + "/token",
                               form({{"grant_type", "authorization_code"},
                                     {"code", field(query, "code").value_or("")},
                                     {"client_id", app.client_id},
                                     {"redirect_uri", redirect_uri},
                                     {"code_verifier", verifier}}),
                               "application/x-www-form-urlencoded"));
  if (answer.status != 200) return fail("exchanging the code: {} {}", answer.status, answer.body);
  const auto tokens = TRY(json::read<Tokens>(answer.body));
  access_token_ = tokens.access_token;
  stored = {base_url_, app.client_id, redirect_uri, tokens.refresh_token.value_or("")};
  return {};
}

Result<> SignIn::refresh(Stored& stored) {
  const auto answer = TRY(post(
      base_url_ + "/token",
      form({{"grant_type", "refresh_token"}, {"client_id", stored.client_id}, {"refresh_token", stored.refresh_token}}),
      "application/x-www-form-urlencoded"));
  if (answer.status != 200) return fail("refreshing: {}", answer.status);
  const auto tokens = TRY(json::read<Tokens>(answer.body));
  access_token_ = tokens.access_token;
  if (tokens.refresh_token) stored.refresh_token = *tokens.refresh_token;
  return {};
}

Result<std::string> SignIn::access_token() {
  if (!access_token_.empty()) return access_token_;
  Stored stored;
  if (const auto text = fsutil::read_file(file_, 64 << 10)) stored = json::read<Stored>(*text).value_or(Stored{});
  // The tokens stay good when the host's port moves: they are the host's, not the listener's.
  if (stored.refresh_token.empty() || !refresh(stored)) TRY(authorize(stored), "signing in to Velnor");
  TRY(fsutil::ensure_dir(file_.parent_path()), "creating {}", file_.parent_path());
  TRY(fsutil::write_atomic(file_, json::write(stored), fsutil::Access::owner_only), "saving the sign-in");
  return access_token_;
}

}  // namespace velnor::cli
