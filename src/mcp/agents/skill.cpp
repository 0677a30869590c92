#include "mcp/agents/skill.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/process.hpp"
#include "base/text.hpp"
#include "mcp/agents/programs.hpp"

namespace velnor::skill {
namespace {

/// Raise it whenever the text below changes.
constexpr std::string_view kVersion = "1.0.0";
constexpr std::string_view kVersionFile = ".velnor-skill-version";

constexpr std::string_view kSkill = R"(---
name: velnor
description: Use the Velnor desktop host of this computer - take screenshots, read what applications show, record the screen, run commands and follow new captures. Use it when the user talks about their screen, a capture, or Velnor.
---

# Velnor

Velnor is the desktop host running on this computer. Its MCP server, named "velnor", gives you tools; each call is
checked against what the operator allows, and the operator may be asked in Velnor's Settings window first.

## Tools

- Screenshots and the captures library: a capture comes back as an image with a `velnor://capture/<id>` resource.
- Accessibility: read the elements of an application's window, with their roles, names and bounds.
- Client previews: `list_client_options`, then `open_client_preview` for a link to a web client of this host.
- Recording: start, pause, resume and stop a screen recording; it is stored in the library.
- Terminal: `run_command` runs one command line in the user's shell (off until the operator switches it on). Pass
  `cwd` the first time; later commands start where the last one ended.
- Cloud: share a capture through the signed-in Velnor account.

A tool that fails answers with `isError` and a sentence that says why; a permission that is refused stays refused for
the session.

## Following captures

The command-line tool prints one line for each capture that the operator sends to agents:

    velnor watch     # stays connected and prints lines as they come
    velnor poll      # asks again and again, for environments that can't keep a stream open

A line reads `CAPTURE captures=<n> dir="<folder>" ... ts=<time>`; each folder holds the capture's files.
)";

Result<> write_skill(const fs::path& dir) {
  TRY(fsutil::ensure_dir(dir));
  TRY(fsutil::write_atomic(dir / "SKILL.md", kSkill));
  return fsutil::write_atomic(dir / kVersionFile, std::string(kVersion) + "\n");
}

std::optional<std::string> installed_version(const fs::path& dir) {
  const auto text = fsutil::read_file(dir / kVersionFile, 256);
  if (!text) return std::nullopt;
  return std::string(text::trim(*text));
}

/// Newer by its numbers, part by part.
bool is_older(std::string_view installed, std::string_view shipped) {
  const auto parts = [](std::string_view version) {
    std::vector<int> numbers;
    for (const std::string_view part : text::split(version, '.'))
      numbers.push_back(text::parse_number<int>(part).value_or(0));
    return numbers;
  };
  return parts(installed) < parts(shipped);
}

constexpr SkillTarget kTargets[] = {{"claude-code", "Claude Code"}};

const SkillTarget* find(std::string_view target) {
  const auto* found = std::ranges::find(kTargets, target, &SkillTarget::id);
  return found == std::end(kTargets) ? nullptr : found;
}

}  // namespace

std::optional<fs::path> SkillTarget::dir() const {
  const auto home = mcp::agents::home_dir();
  if (!home) return std::nullopt;
  return *home / ".claude" / "skills" / "velnor";
}

SkillInfo SkillTarget::info() const {
  SkillInfo info{.id = std::string(id), .label = std::string(label), .shipped_version = std::string(kVersion)};
  const auto folder = dir();
  if (!folder) return info;
  std::error_code error;
  info.dir = folder->string();
  info.installed_version = installed_version(*folder);
  info.installed = fs::exists(*folder / "SKILL.md", error);
  info.detected = fs::is_directory(folder->parent_path().parent_path(), error) || process::find_program("claude");
  info.update_available = info.installed && (!info.installed_version || is_older(*info.installed_version, kVersion));
  return info;
}

std::span<const SkillTarget> targets() { return kTargets; }

std::vector<SkillInfo> infos() {
  std::vector<SkillInfo> all;
  for (const SkillTarget& target : kTargets) all.push_back(target.info());
  return all;
}

Result<std::vector<SkillInfo>> install(std::string_view target) {
  const SkillTarget* found = find(target);
  if (!found) return fail("{}", mcp::agents::unknown_agent(target));
  const auto dir = found->dir();
  if (!dir) return fail("installing the Velnor skill: no home folder");
  if (const auto written = write_skill(*dir); !written) return fail("installing the Velnor skill: {}", written.error());
  return infos();
}

Result<std::vector<SkillInfo>> uninstall(std::string_view target) {
  const SkillTarget* found = find(target);
  if (!found) return fail("{}", mcp::agents::unknown_agent(target));
  if (const auto dir = found->dir()) {
    std::error_code error;
    fs::remove_all(*dir, error);
    if (error) return fail("removing the Velnor skill: {}", error.message());
  }
  return infos();
}

std::vector<std::string> refresh_stale() {
  std::vector<std::string> refreshed;
  for (const SkillTarget& target : kTargets) {
    const SkillInfo info = target.info();
    if (!info.update_available) continue;
    if (const auto dir = target.dir(); dir && write_skill(*dir)) refreshed.push_back(info.id);
  }
  return refreshed;
}

}  // namespace velnor::skill
