#pragma once

#include <memory>
#include <vector>

#include "base/clock.hpp"
#include "base/guarded.hpp"
#include "store/database.hpp"
#include "store/records.hpp"

namespace velnor::store {

/// Rows that are read one by one, so that a damaged row costs only itself.
template <class T>
using Rows = std::vector<Result<T>>;

/// All of the host's durable state but its files. Any thread may call; operations run one at a time, and cache nothing.
/// A missing row is never an error: a getter gives nothing, and an update says false.
class Store {
 public:
  using Text = std::string_view;

  /// `clock` stamps the rows, and outlives the store.
  static Result<Store> open(const fs::path& file, const Clock& clock);
  static Result<Store> from_conn(Database conn, const Clock& clock);

  std::string now_rfc3339() const;

  Result<DeviceRecord> add_device(Text client_id, Text name, Text cred_hash);
  Result<std::optional<DeviceRecord>> get_device(Text client_id) const;
  /// Newest first.
  Result<std::vector<DeviceRecord>> list_devices() const;
  Result<bool> rename_device(Text client_id, Text name);
  Result<bool> set_revoked(Text client_id, bool revoked);
  /// Records that the device was seen now.
  Result<> touch_device(Text client_id);

  Result<std::optional<std::string>> get_setting(Text key) const;
  Result<> set_setting(Text key, Text value);
  /// Reads, changes and writes a setting with no other operation in between. `change` must not call the store.
  Result<> update_setting(Text key, FunctionRef<std::string(std::optional<std::string>)> change);

  Result<OAuthClientRecord> add_oauth_client(Text client_id, Text client_name, Text redirect_uris);
  Result<std::optional<OAuthClientRecord>> get_oauth_client(Text client_id) const;
  /// Newest first.
  Result<std::vector<OAuthClientRecord>> list_oauth_clients() const;
  Result<> touch_oauth_client(Text client_id);
  Result<bool> count_oauth_tool_call(Text client_id);
  /// Keeps the time of the first approval, and clears a revocation.
  Result<> authorize_oauth_client(Text client_id);
  /// Revoking also deletes the app's tokens, in the same transaction.
  Result<bool> set_oauth_client_revoked(Text client_id, bool revoked);
  /// Only an app that the operator never approved, which has no tokens: true when it was there.
  Result<bool> delete_unapproved_oauth_client(Text client_id);

  Result<> add_oauth_token(Text token_hash, Text kind, Text client_id, Text scope, std::optional<Text> expires_at);
  Result<std::optional<OAuthTokenRecord>> get_oauth_token(Text token_hash) const;
  Result<std::size_t> delete_oauth_tokens_for_client(Text client_id);

  /// Without a state, these delete the row.
  Result<> set_principal_permission(Text principal_kind, Text principal_id, Text resource, std::optional<Text> state);
  Result<> set_global_permission(Text principal_kind, Text resource, std::optional<Text> state);
  Result<> set_permission_grant(Text principal_kind, Text principal_id, Text resource, std::int64_t expires_at_ms);
  Result<> clear_permission_grant(Text principal_kind, Text principal_id, Text resource);
  Result<Rows<PrincipalPermissionRow>> list_principal_permissions() const;
  Result<Rows<GlobalPermissionRow>> list_global_permissions() const;
  /// Expired ones too.
  Result<Rows<PermissionGrantRow>> list_permission_grants() const;

 private:
  Store(Database conn, const Clock& clock);

  Result<> write(Text sql, Database::Parameters parameters);
  Result<bool> update(Text sql, Database::Parameters parameters);

  std::unique_ptr<Guarded<Database>> conn_;
  const Clock* clock_;
};

}  // namespace velnor::store
