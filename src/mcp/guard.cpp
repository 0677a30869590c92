#include "mcp/guard.hpp"

#include <fmt/format.h>

#include "base/text.hpp"

namespace velnor::mcp {
namespace {

bool is_own_authority(std::string_view authority, std::uint16_t port) {
  const std::string lower = text::to_lower_ascii(authority);
  return lower == fmt::format("127.0.0.1:{}", port) || lower == fmt::format("localhost:{}", port);
}

}  // namespace

bool is_own_origin(std::string_view origin, std::uint16_t port) {
  constexpr std::string_view kScheme = "http://";
  const std::string lower = text::to_lower_ascii(origin);
  return lower.starts_with(kScheme) && is_own_authority(std::string_view(lower).substr(kScheme.size()), port);
}

std::optional<net::Response> refuse_foreign(const net::Request& request, std::uint16_t port) {
  const auto host = net::find_header(request.headers, "Host");
  if (!host || !is_own_authority(text::trim(*host), port)) {
    return net::text_response(421, "This server answers only as 127.0.0.1 or localhost");
  }
  const auto origin = net::find_header(request.headers, "Origin");
  if (origin && !is_own_origin(text::trim(*origin), port)) {
    return net::text_response(403, "Requests from other sites are refused");
  }
  return std::nullopt;
}

}  // namespace velnor::mcp
