#include "hub/agents/oauth.hpp"

#include "base/logging.hpp"
#include "hub/context.hpp"
#include "hub/tokens.hpp"

namespace velnor::hub {
namespace {

constexpr logging::Logger kLog{"velnor::hub::oauth"};
constexpr std::chrono::seconds kAccessLifetime = 1h;
constexpr std::string_view kAccess = "access";
constexpr std::string_view kRefresh = "refresh";

}  // namespace

Result<std::string> OAuth::register_oauth_client(std::string_view name, const std::vector<std::string>& redirect_uris) {
  return TRY(context_.store.add_oauth_client(crypto::uuid_v4(), sanitize_name(name), json::write(redirect_uris)))
      .client_id;
}

bool OAuth::forget_unapproved_client(const std::string& client_id) {
  return context_.store.delete_unapproved_oauth_client(client_id).value_or(false);
}

std::optional<store::OAuthClientRecord> OAuth::oauth_client(const std::string& client_id) const {
  return context_.store.get_oauth_client(client_id).value_or(std::nullopt);
}

std::optional<store::OAuthClientRecord> OAuth::authorized_client(const std::string& client_id) const {
  const auto app = oauth_client(client_id);
  return app && app->authorized_at && !app->revoked ? app : std::nullopt;
}

bool OAuth::is_revoked(const std::string& client_id) const {
  const auto app = oauth_client(client_id);
  return !app || app->revoked;
}

std::vector<std::string> OAuth::oauth_redirect_uris(const std::string& client_id) const {
  using Uris = std::vector<std::string>;
  const auto app = oauth_client(client_id);
  return app ? json::read<Uris>(app->redirect_uris).value_or(Uris{}) : Uris{};
}

void OAuth::mark_oauth_client_authorized(const std::string& client_id) {
  kLog.warn_if_failed(context_.store.authorize_oauth_client(client_id), "could not store an app's consent");
  context_.events.emit("oauth:changed");
}

void OAuth::record_oauth_tool_call(const std::string& client_id) {
  if (context_.store.count_oauth_tool_call(client_id).value_or(false)) context_.events.emit("oauth:changed");
}

Result<IssuedTokens> OAuth::issue_oauth_tokens(const std::string& client_id, const std::string& scope) {
  IssuedTokens issued = TRY(issue_access_token(client_id, scope));
  const MintedToken refresh = mint_token();
  TRY(context_.store.add_oauth_token(refresh.hash, kRefresh, client_id, scope, std::nullopt));
  issued.refresh_token = refresh.token;
  return issued;
}

Result<IssuedTokens> OAuth::issue_access_token(const std::string& client_id, const std::string& scope) {
  const MintedToken access = mint_token();
  const std::string access_expiry = to_rfc3339(context_.clock.wall() + kAccessLifetime);
  TRY(context_.store.add_oauth_token(access.hash, kAccess, client_id, scope, access_expiry));
  return IssuedTokens{.access_token = access.token, .expires_in = kAccessLifetime};
}

std::optional<std::string> OAuth::validate_access_token(std::string_view token) {
  const auto record = usable_token(token, kAccess);
  const auto expiry = record ? parse_rfc3339(record->expires_at.value_or("")) : std::nullopt;
  if (!expiry || *expiry < context_.clock.wall()) return std::nullopt;
  kLog.warn_if_failed(context_.store.touch_oauth_client(record->client_id), "could not note when an app was last used");
  return record->client_id;
}

std::optional<std::string> OAuth::validate_refresh_token(std::string_view token, const std::string& client_id) const {
  const auto record = usable_token(token, kRefresh);
  return record && record->client_id == client_id ? std::optional(record->scope) : std::nullopt;
}

std::optional<store::OAuthTokenRecord> OAuth::usable_token(std::string_view token, std::string_view kind) const {
  const auto record = context_.store.get_oauth_token(hash_token(token)).value_or(std::nullopt);
  return record && record->kind == kind && !record->revoked && !is_revoked(record->client_id) ? record : std::nullopt;
}

}  // namespace velnor::hub
