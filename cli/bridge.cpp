#include "cli/bridge.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "base/guarded.hpp"
#include "base/json.hpp"
#include "net/client.hpp"

namespace velnor::cli {
namespace {

class Relay {
 public:
  explicit Relay(SignIn& sign_in) : sign_in_(sign_in) {}

  void handle(const std::string& line) {
    const auto message = json::read<json::Value>(line);
    if (!message) return write_error(nullptr, -32700, "Parse error");
    const json::Value id = (*message)["id"];
    std::optional<std::string> session = session_.copy();
    auto answer = send(line, session);
    if (answer && answer->status == 404 && session) {
      write_error(id, -32001, "The Velnor session ended; reconnect");
      return;
    }
    if (!answer) return write_error(id, -32603, fmt::format("Velnor: {}", answer.error()));
    if (const auto given = net::find_header(answer->headers, "Mcp-Session-Id")) session_.exchange(std::string(*given));
    if (answer->status == 202 || answer->body.empty()) return;
    write(answer->body);
  }

  void end() {
    const auto session = session_.copy();
    const auto token = sign_in_.access_token();
    if (!session || !token) return;
    (void)net::fetch_blocking({.method = "DELETE",
                               .url = sign_in_.base_url() + "/mcp",
                               .headers = {{"Authorization", "Bearer " + *token}, {"Mcp-Session-Id", *session}},
                               .time_limit = 5s});
  }

 private:
  Result<net::Response> send(const std::string& body, const std::optional<std::string>& session) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const std::string token = TRY(token_once());
      net::Headers headers{{"Content-Type", "application/json"},
                           {"Accept", "application/json, text/event-stream"},
                           {"Authorization", "Bearer " + token}};
      if (session) headers.emplace_back("Mcp-Session-Id", *session);
      auto answer = TRY(net::fetch_blocking({.method = "POST",
                                             .url = sign_in_.base_url() + "/mcp",
                                             .headers = std::move(headers),
                                             .body = body,
                                             .time_limit = 3600s}));
      if (answer.status != 401 || attempt == 1) return answer;
      const std::lock_guard lock(signing_in_);
      if (sign_in_.access_token() && *sign_in_.access_token() == token) sign_in_.forget_access_token();
    }
    return fail("not signed in");
  }

  /// One sign-in at a time, however many requests wait for it.
  Result<std::string> token_once() {
    const std::lock_guard lock(signing_in_);
    return sign_in_.access_token();
  }

  void write(std::string_view text) {
    const std::lock_guard lock(output_);
    std::cout << text << '\n' << std::flush;
  }

  void write_error(const json::Value& id, int code, std::string message) {
    write(json::write(json::Object{
        {"jsonrpc", "2.0"}, {"id", id}, {"error", json::Object{{"code", code}, {"message", std::move(message)}}}}));
  }

  SignIn& sign_in_;
  std::mutex signing_in_;
  std::mutex output_;
  Guarded<std::optional<std::string>> session_;
};

}  // namespace

int run_bridge(SignIn& sign_in) {
  Relay relay(sign_in);
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t running = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    // The first message opens the session that all later ones name.
    const bool opens = line.find("\"initialize\"") != std::string::npos;
    if (opens) {
      relay.handle(line);
      continue;
    }
    {
      const std::lock_guard lock(mutex);
      ++running;
    }
    std::thread([&, line] {
      relay.handle(line);
      const std::lock_guard lock(mutex);
      --running;
      finished.notify_all();
    }).detach();
  }
  std::unique_lock lock(mutex);
  finished.wait(lock, [&] { return running == 0; });
  lock.unlock();
  relay.end();
  return 0;
}

}  // namespace velnor::cli
