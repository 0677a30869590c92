#include "store/database.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "base/unique_fd.hpp"
#include "base/utility.hpp"

namespace velnor::store {
namespace {

using Statement = Handle<sqlite3_stmt, sqlite3_finalize>;

constexpr int kBusyTimeoutMs = 5000;

int bind(sqlite3_stmt* statement, int index, const Parameter& parameter) {
  return std::visit(Overloaded{
                        [&](std::int64_t number) { return sqlite3_bind_int64(statement, index, number); },
                        [&](std::optional<std::string_view> text) {
                          if (!text) return sqlite3_bind_null(statement, index);
                          return sqlite3_bind_text64(statement, index, text->empty() ? "" : text->data(), text->size(),
                                                     SQLITE_STATIC, SQLITE_UTF8);
                        },
                    },
                    parameter);
}

Result<> expect_type(sqlite3_stmt* statement, int column, int type) {
  if (sqlite3_column_type(statement, column) == type) return {};
  return fail("column {} holds a value of the wrong type", sqlite3_column_name(statement, column));
}

/// SQLite gives a new journal the database's mode, so only those left by an earlier run need changing.
Result<> make_private(const std::string& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    if (::chmod((file + suffix).c_str(), 0600) != 0 && errno != ENOENT) return fail_errno();
  }
  return {};
}

}  // namespace

Result<> Row::read_column(int column, std::string& text) const {
  TRY(expect_type(statement_, column, SQLITE_TEXT));
  const unsigned char* bytes = sqlite3_column_text(statement_, column);
  text.assign(bytes, bytes + sqlite3_column_bytes(statement_, column));
  return {};
}

Result<> Row::read_column(int column, std::optional<std::string>& text) const {
  text.reset();
  return sqlite3_column_type(statement_, column) == SQLITE_NULL ? Result<>() : read_column(column, text.emplace());
}

Result<> Row::read_column(int column, std::int64_t& number) const {
  TRY(expect_type(statement_, column, SQLITE_INTEGER));
  number = sqlite3_column_int64(statement_, column);
  return {};
}

Result<> Row::read_column(int column, bool& flag) const {
  std::int64_t number = 0;
  TRY(read_column(column, number));
  flag = number != 0;
  return {};
}

void Database::Close::operator()(sqlite3* connection) const { sqlite3_close(connection); }

Result<Database> Database::open(const fs::path& file) {
  if (file.native().contains('\0')) return fail("the path holds a NUL byte");
  // Made here, as SQLite would make it readable by all. A failure shows when SQLite opens it.
  if (!file.native().starts_with("file:")) UniqueFd(::open(file.c_str(), O_CREAT | O_EXCL | O_CLOEXEC, 0600)).reset();

  sqlite3* connection = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int status = sqlite3_open_v2(file.c_str(), &connection, flags, nullptr);
  Database database;
  database.connection_.reset(connection);
  if (status != SQLITE_OK) return database.last_error();
  sqlite3_busy_timeout(connection, kBusyTimeoutMs);
  if (const std::string name = sqlite3_db_filename(connection, "main"); !name.empty()) TRY(make_private(name));
  return database;
}

Result<> Database::execute_batch(const char* sql) {
  if (sqlite3_exec(connection_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) return last_error();
  return {};
}

Result<std::size_t> Database::execute(std::string_view sql, Parameters parameters) {
  TRY(query(sql, parameters, [](const Row&) {}));
  return static_cast<std::size_t>(sqlite3_changes64(connection_.get()));
}

Result<> Database::query(std::string_view sql, Parameters parameters, FunctionRef<void(const Row&)> each_row) {
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(connection_.get(), sql.data(), static_cast<int>(sql.size()), &prepared, nullptr) !=
      SQLITE_OK) {
    return last_error();
  }
  const Statement statement(prepared);
  for (int index = 1; const Parameter& parameter : parameters) {
    if (bind(prepared, index++, parameter) != SQLITE_OK) return last_error();
  }
  int status = SQLITE_OK;
  while ((status = sqlite3_step(prepared)) == SQLITE_ROW) each_row(Row(prepared));
  if (status != SQLITE_DONE) return last_error();
  return {};
}

Result<> Database::transaction(FunctionRef<Result<>()> body) {
  TRY(execute_batch("BEGIN IMMEDIATE"));
  Result<> result = body();
  if (result) result = execute_batch("COMMIT");
  if (!result) std::ignore = execute_batch("ROLLBACK");  // Some failures have rolled back already.
  return result;
}

std::unexpected<Error> Database::last_error() const { return fail("{}", sqlite3_errmsg(connection_.get())); }

}  // namespace velnor::store
