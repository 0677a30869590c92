#pragma once

#include "base/subscription.hpp"
#include "captures/store.hpp"
#include "hub/hub.hpp"

namespace velnor::captures {

/// Gives the store the operator's naming template and reading switch now, and again whenever either changes.
[[nodiscard]] Subscription follow_naming_settings(CaptureStore store, const hub::Hub& hub);

}  // namespace velnor::captures
