#include "cloud/endpoints.hpp"

#include "base/env.hpp"

namespace velnor::cloud {
namespace {

std::string variable_or(const char* name, std::string_view fallback) {
  return env::utf8(name).value_or(std::string(fallback));
}

std::string without_trailing_slashes(std::string_view origin) {
  return std::string(origin.substr(0, origin.find_last_not_of('/') + 1));
}

}  // namespace

std::optional<std::string> api_origin() {
  const std::string value = variable_or("VELNOR_CLOUD_API", "https://api.velnor.invalid");
  const std::string_view origin = text::trim(value);
  if (origin.empty()) return std::nullopt;
  return without_trailing_slashes(origin);
}

std::string client_origin() {
  const std::string origin = variable_or("VELNOR_APP_ORIGIN", "");
  return origin.empty() ? "https://app.velnor.invalid" : without_trailing_slashes(origin);
}

std::string client_version_segment(std::string_view app_version) {
  if (std::string segment = variable_or("VELNOR_CLIENT_VERSION", ""); !segment.empty()) return segment;
  return std::string(app_version == "0.0.0" ? "dev" : app_version);
}

}  // namespace velnor::cloud
