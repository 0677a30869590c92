#pragma once

#include "store/database.hpp"

namespace velnor::store {

/// Creates the tables that are missing and brings older ones up to date. There is no version number: a schema is
/// recognised by the tables and columns that exist.
Result<> prepare_schema(Database& database);

}  // namespace velnor::store
