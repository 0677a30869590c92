#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/fsutil.hpp"
#include "base/text.hpp"

/// What the process learns from its surroundings: variables and folders.
namespace velnor::env {

inline constexpr std::string_view kAppId = "com.velnor.desktop";

/// Empty only when the variable is not set.
std::optional<std::string> get(const char* name);

/// Also empty when the value is not valid UTF-8.
std::optional<std::string> utf8(const char* name);

/// Empty when the variable is not set or is not such a number.
template <class T>
std::optional<T> number(const char* name) {
  return text::parse_number<T>(get(name).value_or(""));
}

/// Decimal digits, perhaps after a "+" and between white space. Anything else gives the fallback.
std::uint32_t u32(const char* name, std::uint32_t fallback);

/// True for "1", "on", "yes" and "true" in any case. Only a variable that is not set gives the fallback.
bool flag(const char* name, bool fallback);

/// `$SHELL`, else the shell of the user's account.
std::string login_shell();

Result<fs::path> home_dir();
/// The user's `$XDG_CONFIG_HOME` and `$XDG_DATA_HOME`.
Result<fs::path> config_home();
Result<fs::path> data_home();
/// The user's folder for downloads, as `user-dirs.dirs` names it, else `~/Downloads`. Named, not checked; none when
/// the user's folders name the home folder itself, which switches it off.
Result<fs::path> download_dir();
/// Velnor's own folders. They are named here, not created.
Result<fs::path> data_dir();
Result<fs::path> log_dir();
/// The running program's file.
Result<fs::path> executable();

}  // namespace velnor::env
