#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

/// Gives an enumeration's values their outward names, in order from zero. Put it after the enumeration, in the same
/// namespace. JSON reads and writes a value by this name.
#define ENUM_NAMES(Enum, ...) \
  [[maybe_unused]] constexpr auto enum_names(Enum) { return std::to_array<std::string_view>({__VA_ARGS__}); }

namespace velnor {

template <class E>
concept NamedEnum = requires(E value) { enum_names(value); };

template <NamedEnum E>
inline constexpr auto kEnumNames = enum_names(E{});

/// Every value, in order.
template <NamedEnum E>
inline constexpr auto kEnumValues = [] {
  std::array<E, kEnumNames<E>.size()> values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<E>(i);
  return values;
}();

template <NamedEnum E>
constexpr std::string_view name_of(E value) {
  return kEnumNames<E>[static_cast<std::size_t>(value)];
}

template <NamedEnum E>
constexpr std::optional<E> parse_enum(std::string_view name) {
  for (E value : kEnumValues<E>) {
    if (name_of(value) == name) return value;
  }
  return std::nullopt;
}

}  // namespace velnor
