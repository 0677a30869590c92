#include "hub/settings/table.hpp"

#include "store/store.hpp"

namespace velnor::hub {

std::optional<std::string> SettingsTable::text(std::string_view key) const {
  return store_.get_setting(key).value_or(std::nullopt);
}

std::optional<std::string> SettingsTable::nonempty_text(std::string_view key) const {
  const auto value = text(key);
  return value == "" ? std::nullopt : value;
}

Result<> SettingsTable::set_text(std::string_view key, std::string_view value) {
  return store_.set_setting(key, value);
}

Result<> SettingsTable::update_text(std::string_view key, FunctionRef<std::string(std::optional<std::string>)> change) {
  return store_.update_setting(key, change);
}

bool SettingsTable::flag(std::string_view key, bool fallback) const {
  return fallback ? text(key) != "false" : text(key) == "true";
}

}  // namespace velnor::hub
