#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/enum_names.hpp"
#include "base/json.hpp"
#include "base/process.hpp"

/// Moves an application bundle that runs from a download into the Applications folder. A program that is not inside a
/// bundle, as on Linux, counts as installed, and nothing here touches it.
namespace velnor::shell::relocate {

enum class Reason { none, dmg, translocated, loose_folder };
ENUM_NAMES(Reason, "none", "dmg", "translocated", "looseFolder")

struct Status {
  bool supported = false;
  bool installed = true;
  bool needs_move = false;
  Reason reason = Reason::none;
  std::string target;
  JSON_FIELDS(supported, installed, needs_move, reason, target)
};

/// All that relocation asks of the system.
struct Surroundings {
  static Surroundings of_this_process();

  fs::path executable;
  /// Empty when there is none.
  fs::path home;
  fs::path applications = "/Applications";
  fs::path volumes = "/Volumes";
  std::function<bool(const fs::path& folder)> is_writable;
  std::function<Result<process::Output>(const std::vector<std::string>& argv)> run;
  std::function<void(const std::vector<std::string>& argv)> start_detached;
};

Status status(const Surroundings& system);

/// True when the bundle was copied: the process must then end, after which the copy starts.
Result<bool> relocate_to_applications(const Surroundings& system);

/// Offers the move when the bundle runs from a disk image or a translocated copy, and blocks until the operator has
/// answered. True as above.
bool maybe_prompt_install_on_launch(const Surroundings& system);

}  // namespace velnor::shell::relocate
