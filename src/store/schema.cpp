#include "store/schema.hpp"

namespace velnor::store {
namespace {

constexpr const char* kTables = R"sql(
CREATE TABLE IF NOT EXISTS devices (
  client_id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  cred_hash TEXT NOT NULL,
  paired_at TEXT NOT NULL,
  last_seen TEXT,
  revoked INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS oauth_clients (
  client_id TEXT PRIMARY KEY,
  client_name TEXT NOT NULL,
  redirect_uris TEXT NOT NULL,
  created_at TEXT NOT NULL,
  authorized_at TEXT,
  last_used TEXT,
  tool_calls INTEGER NOT NULL DEFAULT 0,
  revoked INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS oauth_tokens (
  token_hash TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  client_id TEXT NOT NULL,
  scope TEXT NOT NULL,
  expires_at TEXT,
  created_at TEXT NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS principal_permissions (
  principal_kind TEXT NOT NULL,
  principal_id TEXT NOT NULL,
  resource TEXT NOT NULL,
  state TEXT NOT NULL,
  PRIMARY KEY (principal_kind, principal_id, resource)
);
CREATE TABLE IF NOT EXISTS global_permissions (
  principal_kind TEXT NOT NULL,
  resource TEXT NOT NULL,
  state TEXT NOT NULL,
  PRIMARY KEY (principal_kind, resource)
);
CREATE TABLE IF NOT EXISTS permission_grants (
  principal_kind TEXT NOT NULL,
  principal_id TEXT NOT NULL,
  resource TEXT NOT NULL,
  expires_at_ms INTEGER NOT NULL,
  PRIMARY KEY (principal_kind, principal_id, resource)
);
)sql";

Result<> add_column_if_missing(Database& database, std::string_view table, std::string_view column,
                               std::string_view declaration) {
  bool present = false;
  TRY(database.query("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", {table, column},
                     [&](const Row&) { present = true; }));
  if (!present) TRY(database.execute(fmt::format("ALTER TABLE {} ADD COLUMN {} {}", table, column, declaration)));
  return {};
}

}  // namespace

Result<> prepare_schema(Database& database) {
  // A file system that can't have these still holds a working store.
  std::ignore = database.execute_batch("PRAGMA journal_mode = WAL");
  std::ignore = database.execute_batch("PRAGMA foreign_keys = ON");
  TRY(database.execute_batch(kTables));
  return add_column_if_missing(database, "oauth_clients", "tool_calls", "INTEGER NOT NULL DEFAULT 0");
}

}  // namespace velnor::store
