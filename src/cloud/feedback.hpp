#pragma once

#include <string>
#include <string_view>

#include "base/async/task.hpp"
#include "base/result.hpp"
#include "hub/hub.hpp"

namespace velnor::cloud {

/// Sends the operator's words to the service, under the account that is signed in. Nothing is kept or retried.
Task<Result<>> submit_feedback(hub::Hub hub, std::string app_version, std::string kind, std::string message);

/// The public tracker's page for a new report: a bug for the kind "bug", else a request for a feature.
std::string issue_url(std::string_view app_version, std::string_view kind);

}  // namespace velnor::cloud
