#include "net/server/request.hpp"

#include <algorithm>
#include <charconv>

#include "base/text.hpp"

namespace velnor::net {
namespace {

std::string decode_query_part(std::string_view part) {
  std::string spaced(part);
  std::ranges::replace(spaced, '+', ' ');
  return percent_decode(spaced);
}

}  // namespace

std::vector<std::string> Request::query_values(std::string_view name) const {
  std::vector<std::string> values;
  for (const std::string_view parameter : text::split(query, '&')) {
    const std::size_t equals = parameter.find('=');
    if (decode_query_part(parameter.substr(0, equals)) != name) continue;
    values.push_back(equals == parameter.npos ? "" : decode_query_part(parameter.substr(equals + 1)));
  }
  return values;
}

bool Request::has_json_body() const {
  const std::string_view header = find_header(headers, "Content-Type").value_or("");
  const std::string type = text::to_lower_ascii(text::trim(header.substr(0, header.find(';'))));
  return type == "application/json" || (type.starts_with("application/") && type.ends_with("+json"));
}

std::string percent_decode(std::string_view text) {
  std::string decoded;
  while (!text.empty()) {
    unsigned char byte = 0;
    const bool escaped = text.size() >= 3 && text.front() == '%' &&
                         std::from_chars(text.data() + 1, text.data() + 3, byte, 16).ptr == text.data() + 3;
    decoded += escaped ? static_cast<char>(byte) : text.front();
    text.remove_prefix(escaped ? 3 : 1);
  }
  return decoded;
}

Response text_response(int status, std::string text) {
  return {status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(text)};
}

}  // namespace velnor::net
