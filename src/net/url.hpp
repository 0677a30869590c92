#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velnor::net {

/// An absolute URL with a host, cut into what a request needs. User name, password and fragment are dropped.
struct Url {
  std::string scheme;  // Lower case.
  std::string host;    // An IPv6 address has its brackets.
  std::optional<std::uint16_t> port;
  std::string path;   // Percent-encoded, as is the query.
  std::string query;  // Without the "?".

  /// The error doesn't repeat the text, which may hold a secret.
  static Result<Url> parse(std::string_view text);

  /// Where `reference`, absolute or relative, leads from here.
  Result<Url> resolve(std::string_view reference) const;

  /// Adds a pair to the query the way a form does.
  void append_query(std::string_view key, std::string_view value);

  bool is_http() const { return scheme == "http" || scheme == "https"; }
  bool is_secure() const { return scheme == "https" || scheme == "wss"; }

  /// The host, and the port if there is one.
  std::string authority() const;
  /// The path and the query.
  std::string target() const;
  std::string text() const;
};

/// Percent-encodes all but letters, digits and "-._~".
std::string encode_segment(std::string_view text);

}  // namespace velnor::net
