#include "store/store.hpp"

#include "base/time_text.hpp"
#include "store/schema.hpp"

namespace velnor::store {
namespace {

using Text = Store::Text;

Result<> read(const Row& row, std::string& text) { return row.read(text); }

Result<> read(const Row& row, DeviceRecord& r) {
  return row.read(r.client_id, r.name, r.cred_hash, r.paired_at, r.last_seen, r.revoked);
}

Result<> read(const Row& row, OAuthClientRecord& r) {
  return row.read(r.client_id, r.client_name, r.redirect_uris, r.created_at, r.authorized_at, r.last_used, r.tool_calls,
                  r.revoked);
}

Result<> read(const Row& row, OAuthTokenRecord& r) {
  return row.read(r.token_hash, r.kind, r.client_id, r.scope, r.expires_at, r.created_at, r.revoked);
}

Result<> read(const Row& row, PrincipalPermissionRow& r) {
  return row.read(r.principal_kind, r.principal_id, r.resource, r.state);
}

Result<> read(const Row& row, GlobalPermissionRow& r) { return row.read(r.principal_kind, r.resource, r.state); }

Result<> read(const Row& row, PermissionGrantRow& r) {
  return row.read(r.principal_kind, r.principal_id, r.resource, r.expires_at_ms);
}

template <class T>
Result<T> map_row(const Row& row) {
  T record;
  TRY(read(row, record));
  return record;
}

template <class T>
Result<Rows<T>> select_each(Database& conn, Text sql, Database::Parameters parameters = {}) {
  Rows<T> rows;
  TRY(conn.query(sql, parameters, [&](const Row& row) { rows.push_back(map_row<T>(row)); }));
  return rows;
}

template <class T>
Result<std::vector<T>> select_all(Database& conn, Text sql) {
  auto rows = TRY(select_each<T>(conn, sql));
  std::vector<T> records;
  for (Result<T>& row : rows) records.push_back(TRY(std::move(row)));
  return records;
}

template <class T>
Result<std::optional<T>> select_one(Database& conn, Text sql, Text key) {
  auto rows = TRY(select_each<T>(conn, sql, {key}));
  if (rows.empty()) return std::nullopt;
  return TRY(std::move(rows.front()));
}

Result<std::optional<std::string>> read_setting(Database& conn, Text key) {
  return select_one<std::string>(conn, "SELECT value FROM settings WHERE key = ?1", key);
}

Result<> write_setting(Database& conn, Text key, Text value) {
  TRY(
      conn.execute("INSERT INTO settings (key, value) VALUES (?1, ?2) "
                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                   {key, value}));
  return {};
}

Result<std::size_t> delete_tokens(Database& conn, Text client_id) {
  return conn.execute("DELETE FROM oauth_tokens WHERE client_id = ?1", {client_id});
}

}  // namespace

Store::Store(Database conn, const Clock& clock)
    : conn_(std::make_unique<Guarded<Database>>(std::move(conn))), clock_(&clock) {}

Result<Store> Store::open(const fs::path& file, const Clock& clock) {
  return from_conn(TRY(Database::open(file), "opening sqlite at {}", file), clock);
}

Result<Store> Store::from_conn(Database conn, const Clock& clock) {
  TRY(prepare_schema(conn));
  return Store(std::move(conn), clock);
}

std::string Store::now_rfc3339() const { return to_rfc3339(clock_->wall()); }

Result<> Store::write(Text sql, Database::Parameters parameters) {
  TRY(update(sql, parameters));
  return {};
}

Result<bool> Store::update(Text sql, Database::Parameters parameters) {
  return TRY(conn_->lock()->execute(sql, parameters)) > 0;
}

Result<DeviceRecord> Store::add_device(Text client_id, Text name, Text cred_hash) {
  const std::string now = now_rfc3339();
  TRY(
      write("INSERT INTO devices (client_id, name, cred_hash, paired_at, last_seen, revoked) "
            "VALUES (?1, ?2, ?3, ?4, NULL, 0)",
            {client_id, name, cred_hash, now}));
  return DeviceRecord{std::string(client_id), std::string(name), std::string(cred_hash), now};
}

Result<std::optional<DeviceRecord>> Store::get_device(Text client_id) const {
  return select_one<DeviceRecord>(
      *conn_->lock(),
      "SELECT client_id, name, cred_hash, paired_at, last_seen, revoked FROM devices WHERE client_id = ?1", client_id);
}

Result<std::vector<DeviceRecord>> Store::list_devices() const {
  return select_all<DeviceRecord>(
      *conn_->lock(),
      "SELECT client_id, name, cred_hash, paired_at, last_seen, revoked FROM devices ORDER BY paired_at DESC");
}

Result<bool> Store::rename_device(Text client_id, Text name) {
  return update("UPDATE devices SET name = ?2 WHERE client_id = ?1", {client_id, name});
}

Result<bool> Store::set_revoked(Text client_id, bool revoked) {
  return update("UPDATE devices SET revoked = ?2 WHERE client_id = ?1", {client_id, std::int64_t{revoked}});
}

Result<> Store::touch_device(Text client_id) {
  return write("UPDATE devices SET last_seen = ?2 WHERE client_id = ?1", {client_id, now_rfc3339()});
}

Result<std::optional<std::string>> Store::get_setting(Text key) const { return read_setting(*conn_->lock(), key); }

Result<> Store::set_setting(Text key, Text value) { return write_setting(*conn_->lock(), key, value); }

Result<> Store::update_setting(Text key, FunctionRef<std::string(std::optional<std::string>)> change) {
  const auto conn = conn_->lock();
  return write_setting(*conn, key, change(TRY(read_setting(*conn, key))));
}

Result<OAuthClientRecord> Store::add_oauth_client(Text client_id, Text client_name, Text redirect_uris) {
  const std::string now = now_rfc3339();
  TRY(
      write("INSERT INTO oauth_clients (client_id, client_name, redirect_uris, created_at, authorized_at, last_used, "
            "revoked) VALUES (?1, ?2, ?3, ?4, NULL, NULL, 0)",
            {client_id, client_name, redirect_uris, now}));
  return OAuthClientRecord{std::string(client_id), std::string(client_name), std::string(redirect_uris), now};
}

Result<std::optional<OAuthClientRecord>> Store::get_oauth_client(Text client_id) const {
  return select_one<OAuthClientRecord>(*conn_->lock(),
                                       "SELECT client_id, client_name, redirect_uris, created_at, authorized_at, "
                                       "last_used, tool_calls, revoked FROM oauth_clients WHERE client_id = ?1",
                                       client_id);
}

Result<std::vector<OAuthClientRecord>> Store::list_oauth_clients() const {
  return select_all<OAuthClientRecord>(*conn_->lock(),
                                       "SELECT client_id, client_name, redirect_uris, created_at, authorized_at, "
                                       "last_used, tool_calls, revoked FROM oauth_clients ORDER BY created_at DESC");
}

Result<> Store::touch_oauth_client(Text client_id) {
  return write("UPDATE oauth_clients SET last_used = ?2 WHERE client_id = ?1", {client_id, now_rfc3339()});
}

Result<bool> Store::count_oauth_tool_call(Text client_id) {
  return update("UPDATE oauth_clients SET tool_calls = tool_calls + 1, last_used = ?2 WHERE client_id = ?1",
                {client_id, now_rfc3339()});
}

Result<> Store::authorize_oauth_client(Text client_id) {
  return write("UPDATE oauth_clients SET authorized_at = COALESCE(authorized_at, ?2), revoked = 0 WHERE client_id = ?1",
               {client_id, now_rfc3339()});
}

Result<bool> Store::set_oauth_client_revoked(Text client_id, bool revoked) {
  const auto conn = conn_->lock();
  std::size_t changed = 0;
  TRY(conn->transaction([&]() -> Result<> {
    changed = TRY(conn->execute("UPDATE oauth_clients SET revoked = ?2 WHERE client_id = ?1",
                                {client_id, std::int64_t{revoked}}));
    if (revoked) TRY(delete_tokens(*conn, client_id));
    return {};
  }));
  return changed > 0;
}

Result<bool> Store::delete_unapproved_oauth_client(Text client_id) {
  return update("DELETE FROM oauth_clients WHERE client_id = ?1 AND authorized_at IS NULL", {client_id});
}

Result<> Store::add_oauth_token(Text token_hash, Text kind, Text client_id, Text scope,
                                std::optional<Text> expires_at) {
  return write(
      "INSERT INTO oauth_tokens (token_hash, kind, client_id, scope, expires_at, created_at, revoked) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)",
      {token_hash, kind, client_id, scope, expires_at, now_rfc3339()});
}

Result<std::optional<OAuthTokenRecord>> Store::get_oauth_token(Text token_hash) const {
  return select_one<OAuthTokenRecord>(*conn_->lock(),
                                      "SELECT token_hash, kind, client_id, scope, expires_at, created_at, revoked "
                                      "FROM oauth_tokens WHERE token_hash = ?1",
                                      token_hash);
}

Result<std::size_t> Store::delete_oauth_tokens_for_client(Text client_id) {
  return delete_tokens(*conn_->lock(), client_id);
}

Result<> Store::set_principal_permission(Text principal_kind, Text principal_id, Text resource,
                                         std::optional<Text> state) {
  if (!state) {
    return write("DELETE FROM principal_permissions WHERE principal_kind = ?1 AND principal_id = ?2 AND resource = ?3",
                 {principal_kind, principal_id, resource});
  }
  return write(
      "INSERT INTO principal_permissions (principal_kind, principal_id, resource, state) "
      "VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT(principal_kind, principal_id, resource) DO UPDATE SET state = excluded.state",
      {principal_kind, principal_id, resource, state});
}

Result<> Store::set_global_permission(Text principal_kind, Text resource, std::optional<Text> state) {
  if (!state) {
    return write("DELETE FROM global_permissions WHERE principal_kind = ?1 AND resource = ?2",
                 {principal_kind, resource});
  }
  return write(
      "INSERT INTO global_permissions (principal_kind, resource, state) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(principal_kind, resource) DO UPDATE SET state = excluded.state",
      {principal_kind, resource, state});
}

Result<> Store::set_permission_grant(Text principal_kind, Text principal_id, Text resource,
                                     std::int64_t expires_at_ms) {
  return write(
      "INSERT INTO permission_grants (principal_kind, principal_id, resource, expires_at_ms) "
      "VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT(principal_kind, principal_id, resource) DO UPDATE SET expires_at_ms = excluded.expires_at_ms",
      {principal_kind, principal_id, resource, expires_at_ms});
}

Result<> Store::clear_permission_grant(Text principal_kind, Text principal_id, Text resource) {
  return write("DELETE FROM permission_grants WHERE principal_kind = ?1 AND principal_id = ?2 AND resource = ?3",
               {principal_kind, principal_id, resource});
}

Result<Rows<PrincipalPermissionRow>> Store::list_principal_permissions() const {
  return select_each<PrincipalPermissionRow>(
      *conn_->lock(), "SELECT principal_kind, principal_id, resource, state FROM principal_permissions");
}

Result<Rows<GlobalPermissionRow>> Store::list_global_permissions() const {
  return select_each<GlobalPermissionRow>(*conn_->lock(),
                                          "SELECT principal_kind, resource, state FROM global_permissions");
}

Result<Rows<PermissionGrantRow>> Store::list_permission_grants() const {
  return select_each<PermissionGrantRow>(
      *conn_->lock(), "SELECT principal_kind, principal_id, resource, expires_at_ms FROM permission_grants");
}

}  // namespace velnor::store
