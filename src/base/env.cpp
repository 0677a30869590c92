#include "base/env.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace velnor::env {
namespace {

/// A variable that is empty or relative counts as unset.
std::optional<fs::path> absolute_path(const char* name) {
  fs::path path = get(name).value_or("");
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::string> account_field(char* passwd::* field) {
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 16384> buffer;
  ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (found == nullptr || *(entry.*field) == '\0') return std::nullopt;
  return entry.*field;
}

Result<fs::path> xdg_dir(const char* name, const fs::path& below_home) {
  if (auto path = absolute_path(name)) return *path;
  return TRY(home_dir()) / below_home;
}

/// A value of `user-dirs.dirs`: "$HOME/…" or an absolute path, in double quotes, with backslash escapes.
std::optional<fs::path> user_dir_value(std::string_view quoted, const fs::path& home) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  std::string value;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 2 < quoted.size()) ++i;
    value += quoted[i];
  }
  constexpr std::string_view kHome = "$HOME";
  if (value == kHome) return home;
  if (value.starts_with("$HOME/")) return home / value.substr(kHome.size() + 1);
  if (value.starts_with('/')) return fs::path(value);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> get(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return value;
}

std::uint32_t u32(const char* name, std::uint32_t fallback) {
  const std::string value = get(name).value_or("");
  std::string_view digits = text::trim(value);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  return text::parse_number<std::uint32_t>(digits).value_or(fallback);
}

bool flag(const char* name, bool fallback) {
  const auto value = get(name);
  if (!value) return fallback;
  const std::string word = text::to_lower_ascii(text::trim(*value));
  return word == "1" || word == "on" || word == "yes" || word == "true";
}

std::optional<std::string> utf8(const char* name) {
  auto value = get(name);
  return value && text::is_utf8(*value) ? value : std::nullopt;
}

std::string login_shell() {
  const std::string shell = utf8("SHELL").value_or("");
  return shell.empty() ? account_field(&passwd::pw_shell).value_or("/bin/sh") : shell;
}

Result<fs::path> home_dir() {
  if (auto path = absolute_path("HOME")) return *path;
  if (auto home = account_field(&passwd::pw_dir)) return *home;
  return fail("the user has no home folder");
}

Result<fs::path> config_home() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

Result<fs::path> download_dir() {
  const fs::path home = TRY(home_dir());
  constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=";
  if (auto config = config_home()) {
    const std::string dirs = fsutil::read_file(*config / "user-dirs.dirs", 1 << 16).value_or("");
    for (const std::string_view line : text::split(dirs, '\n')) {
      const std::string_view entry = text::trim(line);
      if (!entry.starts_with(kKey)) continue;
      auto folder = user_dir_value(entry.substr(kKey.size()), home);
      if (!folder) continue;
      // The user's folders say so when one is switched off.
      if (*folder == home) return fail("the download folder is switched off");
      return *folder;
    }
  }
  return home / "Downloads";
}

Result<fs::path> data_home() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

Result<fs::path> data_dir() { return TRY(data_home()) / kAppId; }

Result<fs::path> log_dir() { return TRY(xdg_dir("XDG_STATE_HOME", ".local/state")) / kAppId / "logs"; }

Result<fs::path> executable() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(Error(error).context("finding the running program"));
  return path;
}

}  // namespace velnor::env
