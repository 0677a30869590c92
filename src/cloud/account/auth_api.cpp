#include "cloud/account/auth_api.hpp"

#include "base/json.hpp"
#include "cloud/requests.hpp"

namespace velnor::cloud {
namespace {

using std::chrono::seconds;

constexpr std::string_view kClientId = "velnor-app";
constexpr std::string_view kGrantType = "urn:ietf:params:oauth:grant-type:device_code";
constexpr std::string_view kKeyName = "Velnor app";

constexpr seconds kDefaultInterval = 5s;
constexpr seconds kDefaultLifetime = 1800s;
constexpr seconds kLongestWait = std::chrono::days(365);  // Keeps sums with the clock from overflowing.
constexpr Duration kRevocationLimit = 10s;

net::ClientRequest post_object(std::string url, net::Headers headers, const json::Object& body) {
  return post_request(std::move(url), std::move(headers), json::to_raw(body));
}

/// The body, whatever the status: the service puts its refusals there. Null when it is not JSON.
Task<Result<json::Value>> fetch_json(Clock& clock, net::ClientRequest request) {
  const net::Response response = CO_TRY(co_await net::fetch(clock, std::move(request)));
  co_return json::read<json::Value>(response.body).value_or(nullptr);
}

std::optional<std::string> as_text(const json::Value& value) {
  if (const auto* text = value.get_if<std::string>()) return *text;
  return std::nullopt;
}

std::optional<seconds> as_seconds(const json::Value& value) {
  if (value.get_if<std::uint64_t>()) return kLongestWait;
  const auto* count = value.get_if<std::int64_t>();
  if (count == nullptr || *count < 0) return std::nullopt;
  return std::min(seconds(*count), kLongestWait);
}

Result<DeviceGrant> read_grant(const std::string& origin, std::string_view body) {
  const auto parsed = json::read<json::Value>(body);
  if (!parsed) return fail("bad response from {} ({})", origin, parsed.error());
  const json::Value& answer = *parsed;

  const auto device_code = as_text(answer["device_code"]);
  if (!device_code) return fail("{} returned no device code", origin);
  const auto user_code = as_text(answer["user_code"]);
  if (!user_code) return fail("{} returned no user code", origin);
  const std::string plain_uri = as_text(answer["verification_uri"]).value_or(origin);
  return DeviceGrant{.origin = origin,
                     .device_code = *device_code,
                     .user_code = *user_code,
                     .verification_uri = as_text(answer["verification_uri_complete"]).value_or(plain_uri),
                     .interval = std::max(as_seconds(answer["interval"]).value_or(kDefaultInterval), 1s),
                     .lifetime = as_seconds(answer["expires_in"]).value_or(kDefaultLifetime)};
}

TokenAnswer read_token(const json::Value& answer) {
  using enum TokenAnswer::Kind;
  if (auto token = as_text(answer["access_token"])) return {granted, std::move(*token)};
  const auto error = as_text(answer["error"]);
  if (error == "authorization_pending") return {pending};
  if (error == "slow_down") return {slow_down};
  return {error == "access_denied" ? denied : failed};
}

}  // namespace

Task<Result<DeviceGrant>> request_device_code(Clock& clock, std::string origin) {
  const auto response =
      co_await net::fetch(clock, post_object(origin + "/api/auth/device/code", {}, {{"client_id", kClientId}}));
  if (!response) co_return fail("can't reach {} ({})", origin, response.error());
  co_return read_grant(origin, response->body);
}

Task<Result<TokenAnswer>> request_token(Clock& clock, DeviceGrant grant) {
  const json::Object body{{"grant_type", kGrantType}, {"device_code", grant.device_code}, {"client_id", kClientId}};
  const auto answer =
      CO_TRY(co_await fetch_json(clock, post_object(grant.origin + "/api/auth/device/token", {}, body)));
  co_return read_token(answer);
}

Task<Result<Credentials>> create_api_key(Clock& clock, std::string origin, std::string access_token) {
  const net::Headers bearer{{"Authorization", "Bearer " + access_token}};
  const auto created =
      co_await fetch_json(clock, post_object(origin + "/api/auth/api-key/create", bearer, {{"name", kKeyName}}));
  if (!created) co_return fail("couldn't create an API key ({})", created.error());
  const auto key = as_text((*created)["key"]);
  const auto id = as_text((*created)["id"]);
  if (!key || !id) co_return fail("the cloud returned no API key");

  const auto session = co_await fetch_json(clock, get_request(origin + "/api/auth/get-session", bearer));
  const std::string email = as_text(session.value_or(nullptr)["user"]["email"]).value_or("");
  co_return Credentials{.origin = origin, .api_key_id = *id, .api_key = *key, .email = email};
}

Task<bool> revoke_api_key(Clock& clock, Credentials credentials) {
  net::ClientRequest request = post_object(credentials.origin + "/api/auth/api-key/delete", key_header(credentials),
                                           {{"keyId", credentials.api_key_id}});
  request.time_limit = kRevocationLimit;
  const auto response = co_await net::fetch(clock, std::move(request));
  co_return response && response->ok();
}

}  // namespace velnor::cloud
