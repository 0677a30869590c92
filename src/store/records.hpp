#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// The store's rows. Times are RFC 3339 text unless their name says otherwise; secrets are kept only as hashes.
namespace velnor::store {

struct DeviceRecord {
  std::string client_id;
  std::string name;
  std::string cred_hash;
  std::string paired_at;
  std::optional<std::string> last_seen;
  bool revoked = false;
};

struct OAuthClientRecord {
  std::string client_id;
  std::string client_name;
  /// A JSON array of strings.
  std::string redirect_uris;
  std::string created_at;
  std::optional<std::string> authorized_at;
  std::optional<std::string> last_used;
  std::int64_t tool_calls = 0;
  bool revoked = false;
};

struct OAuthTokenRecord {
  std::string token_hash;
  /// "access" or "refresh".
  std::string kind;
  std::string client_id;
  std::string scope;
  std::optional<std::string> expires_at;
  std::string created_at;
  bool revoked = false;
};

struct PrincipalPermissionRow {
  std::string principal_kind;
  std::string principal_id;
  std::string resource;
  std::string state;
};

struct GlobalPermissionRow {
  std::string principal_kind;
  std::string resource;
  std::string state;
};

struct PermissionGrantRow {
  std::string principal_kind;
  std::string principal_id;
  std::string resource;
  std::int64_t expires_at_ms = 0;
};

}  // namespace velnor::store
