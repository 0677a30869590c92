#include "net/detail/dial.hpp"

#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/async/mailbox.hpp"

namespace velnor::net::detail {
namespace {

using asio::ip::tcp;

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kMaxHeaderBytes = 16 << 10;

/// A look-up can't be interrupted, so it runs apart from the coroutine, which can.
Task<Result<tcp::resolver::results_type>> look_up(std::string host, std::uint16_t port) {
  const Mailbox<Result<tcp::resolver::results_type>> answer;
  tcp::resolver resolver(co_await asio::this_coro::executor);
  resolver.async_resolve(host, std::to_string(port), tcp::resolver::numeric_service,
                         [answer, host](boost::system::error_code error, tcp::resolver::results_type found) {
                           if (error) {
                             answer.push(fail("looking up {}: {}", host, error.message()));
                           } else {
                             answer.push(std::move(found));
                           }
                         });
  co_return *co_await answer.pop();
}

bool expect_host(SSL* ssl, const std::string& host) {
  if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1) return true;
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set1_host(ssl, host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
}

Task<Result<Connection>> start_tls(tcp::socket socket, std::string host) {
  // The stream keeps its own reference to what the context holds.
  asio::ssl::context context(asio::ssl::context::tls_client);
  SSL_CTX_set_verify(context.native_handle(), SSL_VERIFY_PEER, nullptr);
  const bool prepared = SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION) == 1 &&
                        SSL_CTX_set_default_verify_paths(context.native_handle()) == 1;
  TlsStream stream(std::move(socket), context);
  if (!prepared || !expect_host(stream.native_handle(), host)) co_return fail("TLS can't be set up");

  const auto [error] = co_await stream.async_handshake(asio::ssl::stream_base::client, kAwait);
  if (const long verdict = SSL_get_verify_result(stream.native_handle()); verdict != X509_V_OK) {
    co_return fail("invalid certificate: {}", X509_verify_cert_error_string(verdict));
  }
  if (error) co_return fail("TLS handshake: {}", error.message());
  co_return Connection(std::move(stream));
}

bool is_token(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return c > ' ' && c < 0x7f && !std::string_view("\"(),/:;<=>?@[\\]{}").contains(c);
  });
}

}  // namespace

Task<Result<Connection>> dial(Url url) {
  const std::string host = url.host.starts_with('[') ? url.host.substr(1, url.host.size() - 2) : url.host;
  const auto addresses = CO_TRY(co_await look_up(host, url.port.value_or(url.is_secure() ? 443 : 80)));

  tcp::socket socket(co_await asio::this_coro::executor);
  auto [error, address] = co_await asio::async_connect(socket, addresses, kAwait);
  if (!error) socket.set_option(tcp::no_delay(true), error);
  if (error) co_return fail("{}", error.message());

  if (url.is_secure()) co_return co_await start_tls(std::move(socket), host);
  co_return Connection(std::move(socket));
}

Result<> check_headers(const Headers& headers) {
  for (const auto& [name, value] : headers) {
    if (!is_token(name)) return fail("invalid header name");
    if (!is_valid_header_value(value) || name.size() + value.size() > kMaxHeaderBytes) {
      return fail("invalid value for the header {}", name);
    }
  }
  return {};
}

std::unexpected<Error> fail_timed_out() {
  return std::unexpected(Error("timed out", std::make_error_code(std::errc::timed_out)));
}

}  // namespace velnor::net::detail
