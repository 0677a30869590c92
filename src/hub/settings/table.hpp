#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/function_ref.hpp"
#include "base/json.hpp"

namespace velnor::store {
class Store;
}

namespace velnor::hub {

/// The store's key-value table in its three encodings: flags, names and JSON. Libraries keep their own keys here too.
/// Nothing is cached, and reading never fails: what can't be read counts as absent.
class SettingsTable {
 public:
  explicit SettingsTable(store::Store& store) : store_(store) {}

  std::optional<std::string> text(std::string_view key) const;
  /// An empty text counts as absent.
  std::optional<std::string> nonempty_text(std::string_view key) const;
  Result<> set_text(std::string_view key, std::string_view value);

  /// Only the exact text "true" or "false" departs from `fallback`.
  bool flag(std::string_view key, bool fallback = false) const;
  Result<> set_flag(std::string_view key, bool on) { return set_text(key, on ? "true" : "false"); }

  template <NamedEnum E>
  E choice(std::string_view key, E fallback) const {
    return parse_enum<E>(text(key).value_or("")).value_or(fallback);
  }

  template <class T>
  std::optional<T> read(std::string_view key) const {
    return decode<T>(text(key));
  }
  Result<> write(std::string_view key, const auto& value) { return set_text(key, json::write(value)); }

  /// Changes a JSON value with no other write in between, and gives the new value. `change` must not use the store.
  template <class T>
  Result<T> update(std::string_view key, const auto& change) {
    T value{};
    TRY(update_text(key, [&](std::optional<std::string> stored) {
      value = decode<T>(stored).value_or(T{});
      change(value);
      return json::write(value);
    }));
    return value;
  }

 private:
  template <class T>
  static std::optional<T> decode(const std::optional<std::string>& stored) {
    auto value = json::read<T>(stored.value_or(""));
    return value ? std::optional<T>(*std::move(value)) : std::nullopt;
  }

  Result<> update_text(std::string_view key, FunctionRef<std::string(std::optional<std::string>)> change);

  store::Store& store_;
};

}  // namespace velnor::hub
