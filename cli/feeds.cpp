#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "base/json.hpp"
#include "base/text.hpp"
#include "base/unique_fd.hpp"
#include "cli/bridge.hpp"
#include "net/client.hpp"
#include "net/url.hpp"

namespace velnor::cli {
namespace {

std::atomic<bool> stopping = false;

void stop_on_signals() {
  struct sigaction action{};
  action.sa_handler = [](int) { stopping = true; };
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

/// An HTTP/1.1 answer read as it arrives, chunk by chunk.
class Stream {
 public:
  static Result<Stream> open(const std::string& base_url, const std::string& target, const std::string& token) {
    const net::Url url = TRY(net::Url::parse(base_url));
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return fail_errno("opening a socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(url.port.value_or(80));
    if (::inet_pton(AF_INET, url.host.c_str(), &address.sin_addr) != 1)
      return fail("not a loopback address: {}", url.host);
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      return fail_errno("connecting to Velnor");
    }
    Stream stream(std::move(socket));
    const std::string request =
        fmt::format("GET {} HTTP/1.1\r\nHost: {}\r\nAuthorization: Bearer {}\r\nAccept: text/plain\r\n\r\n", target,
                    url.authority(), token);
    if (::send(stream.socket_.get(), request.data(), request.size(), MSG_NOSIGNAL) < 0) return fail_errno("sending");
    return stream;
  }

  /// The status, after the header.
  Result<int> status() {
    while (buffer_.find("\r\n\r\n") == std::string::npos) TRY(more());
    const std::size_t end = buffer_.find("\r\n\r\n");
    const std::string head = buffer_.substr(0, end);
    buffer_.erase(0, end + 4);
    const auto code = text::parse_number<int>(head.substr(9, 3));
    if (!code) return fail("not an HTTP answer");
    return *code;
  }

  /// The next chunk's bytes; empty at the end.
  Result<std::string> chunk() {
    while (buffer_.find("\r\n") == std::string::npos) TRY(more());
    const std::size_t line = buffer_.find("\r\n");
    std::size_t size = 0;
    if (std::from_chars(buffer_.data(), buffer_.data() + line, size, 16).ec != std::errc{}) return fail("bad chunk");
    while (buffer_.size() < line + 2 + size + 2) TRY(more());
    std::string data = buffer_.substr(line + 2, size);
    buffer_.erase(0, line + 2 + size + 2);
    return data;
  }

 private:
  explicit Stream(UniqueFd socket) : socket_(std::move(socket)) {}

  Result<> more() {
    char bytes[8192];
    const ssize_t got = ::recv(socket_.get(), bytes, sizeof bytes, 0);
    if (got < 0) return fail_errno("reading from Velnor");
    if (got == 0) return fail("Velnor closed the feed");
    buffer_.append(bytes, static_cast<std::size_t>(got));
    return {};
  }

  UniqueFd socket_;
  std::string buffer_;
};

void print_lines(std::string& pending, std::string_view bytes) {
  pending += bytes;
  for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
    if (end > 0) std::cout << std::string_view(pending).substr(0, end) << '\n' << std::flush;
  }
}

Result<> watch(SignIn& sign_in) {
  for (int attempt = 0;; ++attempt) {
    const std::string token = TRY(sign_in.access_token());
    Stream stream = TRY(Stream::open(sign_in.base_url(), "/watch?name=velnor%20watch", token));
    const int status = TRY(stream.status());
    if (status == 401 && attempt == 0) {
      sign_in.forget_access_token();
      continue;
    }
    if (status != 200) return fail("Velnor refused the feed ({})", status);
    std::string pending;
    while (true) {
      const std::string bytes = TRY(stream.chunk());
      if (bytes.empty()) return {};
      print_lines(pending, bytes);
    }
  }
}

struct PollAnswer {
  std::string session;
  std::vector<std::string> lines;
  JSON_FIELDS(session, lines)
};

Result<net::Response> ask(SignIn& sign_in, const std::string& method, const std::string& target) {
  for (int attempt = 0;; ++attempt) {
    const std::string token = TRY(sign_in.access_token());
    auto answer = TRY(net::fetch_blocking({.method = method,
                                           .url = sign_in.base_url() + target,
                                           .headers = {{"Authorization", "Bearer " + token}},
                                           .time_limit = 60s}));
    if (answer.status != 401 || attempt > 0) return answer;
    sign_in.forget_access_token();
  }
}

Result<> poll(SignIn& sign_in) {
  stop_on_signals();
  const auto opened = TRY(ask(sign_in, "GET", "/poll?name=velnor%20poll"));
  if (opened.status != 200) return fail("Velnor refused the feed ({})", opened.status);
  const std::string session = TRY(json::read<PollAnswer>(opened.body)).session;
  // Short waits, so that an interrupt ends the session soon.
  while (!stopping) {
    const auto answer = TRY(ask(sign_in, "GET", fmt::format("/poll?wait=2&session={}", session)));
    if (answer.status == 410) return fail("Velnor's operator stopped this poll session");
    if (answer.status == 404) return fail("the poll session is gone: Velnor restarted, or it went unasked too long");
    if (answer.status != 200) return fail("the poll session ended ({})", answer.status);
    for (const std::string& line : TRY(json::read<PollAnswer>(answer.body)).lines) {
      std::cout << line << '\n' << std::flush;
    }
  }
  (void)ask(sign_in, "DELETE", "/poll?session=" + session);
  return {};
}

int report(const Result<>& outcome) {
  if (outcome) return 0;
  fmt::print(stderr, "velnor: {}\n", outcome.error());
  return 1;
}

}  // namespace

int run_watch(SignIn& sign_in) { return report(watch(sign_in)); }

int run_poll(SignIn& sign_in) { return report(poll(sign_in)); }

}  // namespace velnor::cli
