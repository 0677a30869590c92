#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "net/http.hpp"
#include "net/server/listener.hpp"

namespace velnor::net {

/// A request as a handler gets it, with its whole body.
struct Request {
  std::string method;
  /// Both as they were sent, still percent-encoded.
  std::string path;
  std::string query;
  Headers headers;
  std::string body;
  /// Where the connection arrived.
  Endpoint local;

  /// The decoded value of each parameter of the query that is called `name`.
  std::vector<std::string> query_values(std::string_view name) const;
  bool has_json_body() const;
};

/// A "%" that two hexadecimal digits don't follow stands for itself.
std::string percent_decode(std::string_view text);

Response text_response(int status, std::string text);

template <class T>
Response json_response(int status, const T& value) {
  return {status, {{"Content-Type", "application/json"}}, json::write(value)};
}

/// The body as a record, or the refusal to answer with: 415 for another type of content, 400 for malformed JSON and 422
/// for the wrong shape.
template <class T>
Result<T, Response> read_json_body(const Request& request) {
  if (!request.has_json_body()) return std::unexpected(text_response(415, "Expected a body of type application/json"));
  auto body = json::read<T>(request.body);
  if (!body)
    return std::unexpected(text_response(json::is_syntax_error(body.error()) ? 400 : 422, body.error().text()));
  return *std::move(body);
}

}  // namespace velnor::net
