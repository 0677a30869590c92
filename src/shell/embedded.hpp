#pragma once

#include <span>
#include <string_view>

#include "platform/shell.hpp"

namespace velnor::shell {

/// What Vite made of web/pages.
std::span<const platform::EmbeddedFile> embedded_pages();

/// The files of icons/.
std::span<const platform::EmbeddedFile> embedded_icons();

/// The program's desktop entry, as it is installed.
std::span<const platform::EmbeddedFile> embedded_desktop();

inline std::string_view desktop_entry() { return embedded_desktop().front().content; }

/// Empty when there is no such icon.
inline std::string_view icon_file(std::string_view name) {
  for (const auto& [path, content] : embedded_icons()) {
    if (path == name) return content;
  }
  return {};
}

}  // namespace velnor::shell
