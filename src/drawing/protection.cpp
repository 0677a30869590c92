#include "drawing/protection.hpp"

#include "base/env.hpp"
#include "drawing/log.hpp"

namespace velnor::drawing {

void apply_content_protection(platform::PageWindow& window, std::string_view key, const hub::Settings& settings) {
  const bool recordable = env::get("VELNOR_CAPTURES_RECORD") == "1" || settings.capturable_windows();
  if (recordable) kDrawLog.warn("{}: content protection OFF, recordable", key);
  window.set_protected(!recordable);
}

}  // namespace velnor::drawing
