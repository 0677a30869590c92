#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Where the cloud service is. None comes with Velnor, so the built-in addresses are under the reserved domain
/// ".invalid", and environment variables name a real one. Origins have no trailing slash.
namespace velnor::cloud {

/// What the service is told that the host runs on. It knows no other value.
inline constexpr std::string_view kPlatform = "macos";

inline constexpr std::string_view kNewIssuePage = "https://issues.velnor.invalid/new";

/// `VELNOR_CLOUD_API`. Setting that to nothing switches the cloud off.
std::optional<std::string> api_origin();

/// `VELNOR_APP_ORIGIN`: the web app that remote clients open.
std::string client_origin();

/// `VELNOR_CLIENT_VERSION`: which version of that web app a link asks for.
std::string client_version_segment(std::string_view app_version);

}  // namespace velnor::cloud
