#include "net/url.hpp"

#include <boost/url/encode.hpp>
#include <boost/url/grammar/lut_chars.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <boost/url/url.hpp>

#include "base/text.hpp"

namespace velnor::net {
namespace {

namespace urls = boost::urls;

std::string encode_form_text(std::string_view text) {
  constexpr urls::grammar::lut_chars kKept = urls::unreserved_chars - '~' + '*';
  urls::encoding_opts options;
  options.space_as_plus = true;
  return urls::encode(text, kKept, options);
}

}  // namespace

Result<Url> Url::parse(std::string_view text) {
  const auto parsed = urls::parse_uri(text);
  if (!parsed) return fail("not an absolute URL");
  Url url{.scheme = text::to_lower_ascii(parsed->scheme()),
          .host = std::string(parsed->encoded_host()),
          .path = std::string(parsed->encoded_path()),
          .query = std::string(parsed->encoded_query())};
  if (url.host.empty()) return fail("the URL has no host");
  if (!parsed->port().empty()) {
    url.port = text::parse_number<std::uint16_t>(parsed->port());
    if (!url.port) return fail("invalid port number");
  }
  return url;
}

Result<Url> Url::resolve(std::string_view reference) const {
  const std::string own = text();
  const auto base = urls::parse_uri(own);
  const auto relative = urls::parse_uri_reference(reference);
  urls::url resolved;
  if (!base || !relative || !urls::resolve(*base, *relative, resolved)) return fail("not a URL");
  return parse(resolved.buffer());
}

void Url::append_query(std::string_view key, std::string_view value) {
  query += fmt::format("{}{}={}", query.empty() ? "" : "&", encode_form_text(key), encode_form_text(value));
}

std::string Url::authority() const { return port ? fmt::format("{}:{}", host, *port) : host; }

std::string Url::target() const { return (path.empty() ? "/" : path) + (query.empty() ? "" : "?" + query); }

std::string Url::text() const { return fmt::format("{}://{}{}", scheme, authority(), target()); }

std::string encode_segment(std::string_view text) { return urls::encode(text, urls::unreserved_chars); }

}  // namespace velnor::net
