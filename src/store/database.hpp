#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/fsutil.hpp"
#include "base/function_ref.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace velnor::store {

/// A value for a statement's next parameter. The text is borrowed for the call.
using Parameter = std::variant<std::optional<std::string_view>, std::int64_t>;

/// The row that a query has reached. A column of another storage class than its target is an error.
class Row {
 public:
  explicit Row(sqlite3_stmt* statement) : statement_(statement) {}

  /// Reads the columns in order.
  template <class... Ts>
  Result<> read(Ts&... targets) const {
    Result<> result;
    int column = 0;
    static_cast<void>(((result = read_column(column++, targets)) && ...));
    return result;
  }

 private:
  Result<> read_column(int column, std::string& text) const;
  Result<> read_column(int column, std::optional<std::string>& text) const;
  Result<> read_column(int column, std::int64_t& number) const;
  Result<> read_column(int column, bool& flag) const;

  sqlite3_stmt* statement_;
};

/// One SQLite connection. It has no lock of its own: one thread at a time may use it.
class Database {
 public:
  using Parameters = std::initializer_list<Parameter>;

  /// Creates the file when it is missing. Only its owner can read it or its journal.
  static Result<Database> open(const fs::path& file);

  /// Runs statements that take no parameters.
  Result<> execute_batch(const char* sql);
  /// Returns the number of rows changed.
  Result<std::size_t> execute(std::string_view sql, Parameters parameters = {});
  Result<> query(std::string_view sql, Parameters parameters, FunctionRef<void(const Row&)> each_row);
  /// All that `body` does takes effect, or none of it.
  Result<> transaction(FunctionRef<Result<>()> body);

 private:
  struct Close {
    void operator()(sqlite3* connection) const;
  };

  Database() = default;
  std::unexpected<Error> last_error() const;

  std::unique_ptr<sqlite3, Close> connection_;
};

}  // namespace velnor::store
