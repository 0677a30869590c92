#pragma once

#include <string_view>

#include "base/logging.hpp"
#include "store/store.hpp"

namespace velnor::hub {

/// Hands each readable row of a permission table to `take`. A damaged row costs only itself; the result says whether
/// the table could be read at all.
template <class Row>
bool load_rows(const Result<store::Rows<Row>>& rows, std::string_view table, const auto& take) {
  constexpr logging::Logger kLog{"velnor::hub::permissions"};
  if (!rows) {
    kLog.error("could not read the {}, so they permit nothing: {}", table, rows.error());
    return false;
  }
  for (const Result<Row>& row : *rows) {
    if (kLog.warn_if_failed(row, fmt::format("skipping an unreadable row of the {}", table))) take(*row);
  }
  return true;
}

}  // namespace velnor::hub
