#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/fsutil.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

/// The skill that teaches an agent program to use the host: a folder of instructions with a version mark, installed
/// where the program looks for skills and refreshed when the program ships a newer one.
namespace velnor::skill {

struct SkillInfo {
  std::string id;
  std::string label;
  bool installed = false;
  bool detected = false;
  std::string shipped_version;
  std::optional<std::string> installed_version;
  bool update_available = false;
  std::string dir;
  JSON_FIELDS(id, label, installed, detected, shipped_version, (installed_version, or_null), update_available, dir)
};

struct SkillTarget {
  std::string_view id;
  std::string_view label;

  /// Empty without a home folder.
  std::optional<fs::path> dir() const;
  SkillInfo info() const;
};

std::span<const SkillTarget> targets();
std::vector<SkillInfo> infos();

Result<std::vector<SkillInfo>> install(std::string_view target);
Result<std::vector<SkillInfo>> uninstall(std::string_view target);

/// Reinstalls wherever the installed copy is older than the shipped one; gives those targets' ids.
std::vector<std::string> refresh_stale();

}  // namespace velnor::skill
