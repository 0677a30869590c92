#include "mcp/agents/cli_install.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include "base/env.hpp"
#include "base/process.hpp"
#include "base/text.hpp"

namespace velnor::cli_install {
namespace {

constexpr std::string_view kName = "velnor";

std::optional<fs::path> sidecar() {
  const auto program = env::executable();
  if (!program) return std::nullopt;
  const fs::path tool = program->parent_path() / kName;
  return process::is_executable(tool) ? std::optional(tool) : std::nullopt;
}

bool is_link(const fs::path& path) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(path, error));
}

bool on_path(const fs::path& folder) {
  const std::string path = env::get("PATH").value_or("");
  for (const std::string_view entry : text::split(path, ':')) {
    if (!entry.empty() && fs::path(entry) == folder) return true;
  }
  const std::string text = folder.string();
  return text.ends_with("usr/local/bin") || text.ends_with("homebrew/bin");
}

bool writable_folder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error) && !fs::create_directories(folder, error)) return false;
  return ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

std::vector<fs::path> candidate_folders() {
  std::vector<fs::path> folders;
  if (const auto home = env::home_dir()) folders.push_back(*home / ".local" / "bin");
  folders.emplace_back("/usr/local/bin");
  return folders;
}

CliInstallInfo info() {
  CliInstallInfo info;
  if (const auto tool = sidecar()) {
    info.available = true;
    info.sidecar = tool->string();
  }
  for (const fs::path& folder : candidate_folders()) {
    const fs::path link = folder / kName;
    if (!is_link(link)) continue;
    std::error_code error;
    info.installed = true;
    info.stale = !fs::exists(link, error);
    info.path = link.string();
    info.on_path = on_path(folder);
    break;
  }
  return info;
}

Result<CliInstallInfo> install() {
  const auto tool = sidecar();
  if (!tool) return fail("The velnor CLI isn't bundled in this build of the app.");
  for (const fs::path& folder : candidate_folders()) {
    if (!writable_folder(folder)) continue;
    const fs::path link = folder / kName;
    std::error_code error;
    const auto status = fs::symlink_status(link, error);
    if (fs::exists(status) && !fs::is_symlink(status)) {
      return fail("{} exists and is not a link; remove it first", link.string());
    }
    // A new link beside the old one, then put in its place: the name is never missing.
    const fs::path fresh = folder / fmt::format(".{}.{}", kName, ::getpid());
    fs::remove(fresh, error);
    fs::create_symlink(*tool, fresh, error);
    if (!error) fs::rename(fresh, link, error);
    if (error) {
      const std::string why = error.message();
      fs::remove(fresh, error);
      return fail("linking the velnor CLI into {}: {}", folder.string(), why);
    }
    return info();
  }
  return fail("no writable bin directory found on PATH");
}

Result<CliInstallInfo> uninstall() {
  for (const fs::path& folder : candidate_folders()) {
    const fs::path link = folder / kName;
    if (!is_link(link)) continue;
    std::error_code error;
    if (!fs::remove(link, error) && error) return fail("removing {}: {}", link.string(), error.message());
  }
  return info();
}

}  // namespace velnor::cli_install
