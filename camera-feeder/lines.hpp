#pragma once

#include "camera_ext/camera_ids.hpp"
#include "log.hpp"

namespace velnor::camera_feeder {

/// One line on standard error, which the host reads and keeps in its own log.
inline void say(std::string_view text) { camera_service::write_line(camera_ext::kFeederProgram, text); }

template <class... Args>
void say(fmt::format_string<Args...> format, Args&&... args) {
  say(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}

}  // namespace velnor::camera_feeder
