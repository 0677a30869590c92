#pragma once

#include <optional>

#include "cloud_client/records.hpp"
#include "hub/settings/relay.hpp"

namespace velnor::cloud {

using cloud_client::Credentials;

/// The sign-in as the store holds it now. One that can't be read counts as none.
std::optional<Credentials> stored(const hub::Relay& settings);

}  // namespace velnor::cloud
