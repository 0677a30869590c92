#include "net/support/raw_connection.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <array>

#include "base/text.hpp"
#include "support/testing.hpp"

namespace velnor::testing {

RawConnection::RawConnection(std::uint16_t port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  const timeval patience{.tv_sec = kPatience / 1s};
  ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  const sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
  if (::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::system_error(errno, std::generic_category(), "connecting");
  }
}

bool RawConnection::send(std::string_view bytes) { return write_all(socket_.get(), bytes).has_value(); }

bool RawConnection::read_more() {
  std::array<char, 16384> chunk;
  const ssize_t size = ::recv(socket_.get(), chunk.data(), chunk.size(), 0);
  if (size < 0 && errno == EAGAIN) throw std::runtime_error("the server neither answered nor closed");
  if (size > 0) unread_.append(chunk.data(), size);
  return size > 0;
}

net::Response RawConnection::read_response(bool has_body) {
  constexpr std::string_view kHeadEnd = "\r\n\r\n";
  while (!unread_.contains(kHeadEnd)) {
    if (!read_more()) return {0};
  }
  const std::string head = unread_.substr(0, unread_.find(kHeadEnd));
  unread_.erase(0, head.size() + kHeadEnd.size());

  net::Response response{text::parse_number<int>(text::split(head, ' ').at(1)).value_or(-1)};
  for (const std::string_view line : text::split(head, '\n')) {
    const std::size_t colon = line.find(':');
    if (colon != line.npos) response.headers.emplace_back(line.substr(0, colon), text::trim(line.substr(colon + 1)));
  }

  const std::string_view announced = net::find_header(response.headers, "Content-Length").value_or("0");
  const std::size_t length = has_body ? text::parse_number<std::size_t>(announced).value() : 0;
  while (unread_.size() < length && read_more()) continue;
  response.body = unread_.substr(0, length);
  unread_.erase(0, length);
  return response;
}

net::Response raw_request(std::uint16_t port, std::string_view request_line, const net::Headers& headers,
                          std::string_view body) {
  std::string request =
      fmt::format("{} HTTP/1.1\r\nHost: localhost\r\nContent-Length: {}\r\n", request_line, body.size());
  for (const auto& [name, value] : headers) request += fmt::format("{}: {}\r\n", name, value);
  RawConnection connection(port);
  connection.send(fmt::format("{}\r\n{}", request, body));
  return connection.read_response(!request_line.starts_with("HEAD"));
}

}  // namespace velnor::testing
