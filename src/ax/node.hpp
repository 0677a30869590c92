#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/accessibility.hpp"
#include "protocol/records.hpp"

/// How an element's attributes are written for clients.
namespace velnor::ax {

/// A node without children.
protocol::AxNode to_node(const platform::AxInfo& info, std::string id);

/// The value as text. An empty text is no value.
std::optional<std::string> value_of(const platform::AxInfo& info);

/// Whole numbers have no point, others at most four decimals.
std::string format_number(double number);

/// Marks a cut with an ellipsis, which comes on top of `limit`.
std::string truncate_chars(std::string_view text, std::size_t limit);

}  // namespace velnor::ax
