#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/fsutil.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

/// Writes the host's MCP server, named "velnor", into the configuration of the agent programs that the user has. The
/// entry runs `velnor mcp-bridge`, which finds the host through the connection file, so it stays right when the port
/// moves. Each write keeps the rest of the file byte for byte, refuses a file that it can't read, and is atomic.
namespace velnor::mcp::agents {

struct InstallInfo {
  std::string id;
  std::string label;
  /// The program's configuration holds the host's entry.
  bool installed = false;
  bool installable = false;
  /// The program was found on this computer.
  bool detected = false;
  /// The connection URL with "/mcp"; empty without a connection file.
  std::string url;
  std::string config_path;
  /// The entry, to paste by hand.
  std::string manual_config;
  JSON_FIELDS(id, label, installed, installable, detected, url, config_path, manual_config)
};

/// From `HOME`, else `USERPROFILE`.
std::optional<fs::path> home_dir();

/// The command that the entries run: the CLI's link if there is one, else the CLI beside the program.
std::string bridge_command();

/// One for each of the nine programs, in their order. Never fails.
std::vector<InstallInfo> install_infos(const fs::path& connection_path);
Result<std::vector<InstallInfo>> install(const fs::path& connection_path, std::string_view target);
Result<std::vector<InstallInfo>> uninstall(const fs::path& connection_path, std::string_view target);

/// "Unknown agent "X"."
std::string unknown_agent(std::string_view target);

}  // namespace velnor::mcp::agents
