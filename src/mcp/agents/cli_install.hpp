#pragma once

#include <string>
#include <vector>

#include "base/fsutil.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

/// Puts the command-line tool that comes beside the program on the user's PATH, as a link named "velnor".
namespace velnor::cli_install {

struct CliInstallInfo {
  bool supported = true;
  /// The program carries the tool.
  bool available = false;
  /// A "velnor" link is in one of the candidate folders.
  bool installed = false;
  /// That link leads nowhere.
  bool stale = false;
  std::string path;
  bool on_path = false;
  bool in_applications = true;
  std::string sidecar;
  JSON_FIELDS(supported, available, installed, stale, path, on_path, in_applications, sidecar)
};

/// "~/.local/bin", then "/usr/local/bin".
std::vector<fs::path> candidate_folders();

CliInstallInfo info();
Result<CliInstallInfo> install();
Result<CliInstallInfo> uninstall();

}  // namespace velnor::cli_install
