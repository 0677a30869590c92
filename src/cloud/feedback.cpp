#include "cloud/feedback.hpp"

#include "base/json.hpp"
#include "base/text.hpp"
#include "cloud/endpoints.hpp"
#include "cloud/requests.hpp"
#include "cloud_client/describe.hpp"

namespace velnor::cloud {
namespace {

constexpr std::size_t kMaxChars = 4000;

bool belongs_in_version(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
}

}  // namespace

Task<Result<>> submit_feedback(hub::Hub hub, std::string app_version, std::string kind, std::string message) {
  const std::string_view words = text::trim(message);
  if (words.empty()) co_return fail("write something first");
  if (text::count_chars(words) > kMaxChars) co_return fail("feedback is limited to {} characters", kMaxChars);
  const auto credentials = stored(hub.relay());
  if (!credentials) co_return fail("sign in to Velnor Cloud to send feedback");

  const json::Object body{
      {"kind", kind}, {"message", words}, {"source", "host"}, {"appVersion", app_version}, {"platform", kPlatform}};
  const auto response = co_await net::fetch(
      hub.clock(), post_request(credentials->origin + "/v1/feedback", key_header(*credentials), json::to_raw(body)));
  if (!response) co_return fail("can't reach {} ({})", credentials->origin, response.error());
  if (response->ok()) co_return Result<>();
  co_return fail("Velnor Cloud rejected the feedback: {}",
                 cloud_client::error_message_in(response->body).value_or(net::status_text(response->status)));
}

std::string issue_url(std::string_view app_version, std::string_view kind) {
  std::string version(app_version);
  std::erase_if(version, std::not_fn(belongs_in_version));
  return fmt::format("{}?template={}&version={}&platform=macOS", kNewIssuePage,
                     kind == "bug" ? "bug_report.yml" : "feature_request.yml", version);
}

}  // namespace velnor::cloud
