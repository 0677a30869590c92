#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "store/records.hpp"

namespace velnor::hub {

struct Context;

struct IssuedTokens {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::chrono::seconds expires_in{};
};

/// The apps that agents have registered, and their tokens. To a check, a record that can't be read is no record.
/// `Revocation` revokes apps, and `ActivityMonitor` lists them.
class OAuth {
 public:
  explicit OAuth(Context& context) : context_(context) {}

  /// Gives the new client id. The URIs are not checked here.
  Result<std::string> register_oauth_client(std::string_view name, const std::vector<std::string>& redirect_uris);
  std::optional<store::OAuthClientRecord> oauth_client(const std::string& client_id) const;
  /// The same, but only while the operator's consent stands.
  std::optional<store::OAuthClientRecord> authorized_client(const std::string& client_id) const;
  /// True also when there is no such app.
  bool is_revoked(const std::string& client_id) const;
  std::vector<std::string> oauth_redirect_uris(const std::string& client_id) const;

  /// Forgets an app that the operator has never approved, as if it had never registered. True when it was there.
  bool forget_unapproved_client(const std::string& client_id);
  /// The operator consented. This also lifts a revocation.
  void mark_oauth_client_authorized(const std::string& client_id);
  void record_oauth_tool_call(const std::string& client_id);

  /// An access token for an hour, and a refresh token that lasts until the app is revoked.
  Result<IssuedTokens> issue_oauth_tokens(const std::string& client_id, const std::string& scope);
  Result<IssuedTokens> issue_access_token(const std::string& client_id, const std::string& scope);
  /// Gives the token's client id, and stamps that app as used.
  std::optional<std::string> validate_access_token(std::string_view token);
  /// Gives the token's scope.
  std::optional<std::string> validate_refresh_token(std::string_view token, const std::string& client_id) const;

 private:
  std::optional<store::OAuthTokenRecord> usable_token(std::string_view token, std::string_view kind) const;

  Context& context_;
};

}  // namespace velnor::hub
