#include "net/server/listener.hpp"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <array>

namespace velnor::net {
namespace {

constexpr int kSocketFlags = SOCK_NONBLOCK | SOCK_CLOEXEC;

sockaddr* generic(sockaddr_in& address) { return reinterpret_cast<sockaddr*>(&address); }

Endpoint endpoint_of(const sockaddr_in& address) {
  std::array<char, INET_ADDRSTRLEN> ip{};
  ::inet_ntop(AF_INET, &address.sin_addr, ip.data(), ip.size());
  return {ip.data(), ntohs(address.sin_port)};
}

Result<Endpoint> local_endpoint(const UniqueFd& socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(socket.get(), generic(address), &size) != 0) return fail_errno();
  return endpoint_of(address);
}

void enable(const UniqueFd& socket, int level, int option) {
  const int on = 1;
  ::setsockopt(socket.get(), level, option, &on, sizeof on);
}

}  // namespace

std::string Endpoint::text() const { return fmt::format("{}:{}", ip, port); }

Result<Listener> Listener::bind(const Endpoint& address) {
  sockaddr_in wanted{.sin_family = AF_INET, .sin_port = htons(address.port)};
  if (::inet_pton(AF_INET, address.ip.c_str(), &wanted.sin_addr) != 1)
    return fail("not an IPv4 address: {}", address.ip);

  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | kSocketFlags, 0));
  if (!socket) return fail_errno("opening a socket");
  enable(socket, SOL_SOCKET, SO_REUSEADDR);  // A restart gets its port back while the old connections linger.
  if (::bind(socket.get(), generic(wanted), sizeof wanted) != 0 || ::listen(socket.get(), SOMAXCONN) != 0) {
    return fail_errno("listening on {}", address.text());
  }
  Endpoint bound = TRY(local_endpoint(socket));
  return Listener(std::move(socket), std::move(bound));
}

Result<std::optional<Accepted>> Listener::accept() const {
  while (true) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    UniqueFd socket(::accept4(fd(), generic(peer), &size, kSocketFlags));
    if (!socket && errno == EAGAIN) return std::nullopt;
    if (!socket) return fail_errno();

    if (auto local = local_endpoint(socket)) {
      enable(socket, IPPROTO_TCP, TCP_NODELAY);
      enable(socket, SOL_SOCKET, SO_KEEPALIVE);
      return Accepted{std::move(socket), *std::move(local), endpoint_of(peer)};
    }
  }
}

}  // namespace velnor::net
