#pragma once

#include <chrono>
#include <string>

#include "base/async/task.hpp"
#include "cloud/account/credentials.hpp"

/// The service's side of signing in, a request at a time: the device grant of RFC 8628, whose access token is traded at
/// once for an API key.
namespace velnor::cloud {

struct DeviceGrant {
  std::string origin;
  std::string device_code;
  std::string user_code;
  /// As the service gave it: not checked.
  std::string verification_uri;
  std::chrono::seconds interval{};
  std::chrono::seconds lifetime{};
};

struct TokenAnswer {
  enum class Kind { granted, pending, slow_down, denied, failed };

  Kind kind{};
  std::string access_token = {};
};

Task<Result<DeviceGrant>> request_device_code(Clock& clock, std::string origin);

/// Fails only when no answer came.
Task<Result<TokenAnswer>> request_token(Clock& clock, DeviceGrant grant);

Task<Result<Credentials>> create_api_key(Clock& clock, std::string origin, std::string access_token);

/// Whether the service confirmed it in good time.
Task<bool> revoke_api_key(Clock& clock, Credentials credentials);

}  // namespace velnor::cloud
