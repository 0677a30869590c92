#pragma once

#include <string_view>

#include "hub/settings/settings.hpp"
#include "platform/shell.hpp"

namespace velnor::drawing {

/// Keeps one of the host's panels out of its own display grabs, unless the operator asked for them to be capturable
/// (the "capturable_windows" setting, or `VELNOR_CAPTURES_RECORD=1` for recording the host itself). `key` names the
/// panel in the log. Main thread.
void apply_content_protection(platform::PageWindow& window, std::string_view key, const hub::Settings& settings);

}  // namespace velnor::drawing
