#include "cloud/account/credentials.hpp"

#include "base/json.hpp"

namespace velnor::cloud {

std::optional<Credentials> stored(const hub::Relay& settings) {
  auto credentials = json::read<Credentials>(settings.cloud_credentials_json().value_or(""));
  if (!credentials) return std::nullopt;
  return *std::move(credentials);
}

}  // namespace velnor::cloud
