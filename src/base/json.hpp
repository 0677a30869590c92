#pragma once

#include "base/json/codec.hpp"

/// JSON for every record in the system.
///
/// These have a JSON form: booleans, numbers and strings; enumerations with `ENUM_NAMES`; records with `JSON_FIELDS`
/// or a `tag` (see `json/fields.hpp`); optionals, sequences, sets, tuples and maps of those; variants of tagged
/// records; `json::Value`. A type with a form of its own has `json_write(Writer&) const` and `json_read(const Node&)`.
///
/// A record reads from an object, whose unknown members are skipped, or from an array of its members in order.
namespace velnor::json {

/// The error names the field at fault; `is_syntax_error` tells a malformed text from a wrong shape.
template <class T>
Result<T> read(std::string_view text, Repeats repeats = Repeats::refuse) {
  Result<T> result{std::in_place};
  auto outcome = Node::parse(text, repeats, [&](const Node& node) { return read_into(node, *result); });
  if (!outcome) result = std::unexpected(std::move(outcome).error());
  return result;
}

/// The text of one member of a top-level object, found without building the rest of the document: for a large text of
/// which one small part is wanted. Empty when the object has no such member. Parts after it are checked only for what
/// finding it needs, so a fault there may pass unnoticed.
Result<std::optional<std::string>> member_text(std::string_view text, std::string_view key);

template <class T>
std::string write(const T& value, Style style = Style::compact) {
  Writer writer(style);
  write_to(writer, value);
  return std::move(writer).take();
}

template <class T>
Raw to_raw(const T& value) {
  return {write(value)};
}

/// Reads a typed record out of a free-form value.
template <class T>
Result<T> from_value(const Value& value) {
  return read<T>(write(value));
}

}  // namespace velnor::json
