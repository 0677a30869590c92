#include "mcp/agents/programs.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/env.hpp"
#include "base/process.hpp"
#include "mcp/agents/cli_install.hpp"
#include "mcp/agents/jsonc.hpp"
#include "mcp/agents/toml_table.hpp"
#include "mcp/connection.hpp"

namespace velnor::mcp::agents {
namespace {

constexpr std::string_view kName = "velnor";
constexpr std::string_view kBridge = "mcp-bridge";

enum class Shape { plain, vscode, opencode, codex };

struct Program {
  std::string_view id;
  std::string_view label;
  /// Where the servers are, inside the file: for a JSON file, the object that holds "velnor".
  std::vector<std::string_view> servers;
  Shape shape = Shape::plain;
  /// A command on PATH that tells that the program is here.
  std::string_view executable = {};
};

const std::vector<Program>& programs() {
  static const std::vector<Program> table = {
      {"claude", "Claude Desktop", {"mcpServers"}},
      {"cursor", "Cursor", {"mcpServers"}, Shape::plain, "cursor"},
      {"vscode", "VS Code (Copilot)", {"servers"}, Shape::vscode, "code"},
      {"windsurf", "Windsurf", {"mcpServers"}, Shape::plain, "windsurf"},
      {"zed", "Zed", {"context_servers"}, Shape::plain, "zed"},
      {"cline", "Cline", {"mcpServers"}},
      {"gemini", "Gemini CLI", {"mcpServers"}, Shape::plain, "gemini"},
      {"codex", "Codex CLI", {"mcp_servers"}, Shape::codex, "codex"},
      {"opencode", "OpenCode", {"mcp", "servers"}, Shape::opencode, "opencode"},
  };
  return table;
}

fs::path config_home(const fs::path& home) {
  const auto xdg = env::get("XDG_CONFIG_HOME");
  return xdg && !xdg->empty() && fs::path(*xdg).is_absolute() ? fs::path(*xdg) : home / ".config";
}

fs::path env_path(const char* name, const fs::path& otherwise) {
  const auto value = env::get(name);
  return value && !value->empty() ? fs::path(*value) : otherwise;
}

bool is_there(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

/// Where the program reads its configuration; the first is written when none exists yet.
std::vector<fs::path> config_files(const Program& program, const fs::path& home) {
  const fs::path config = config_home(home);
  const std::string_view id = program.id;
  if (id == "claude") return {config / "Claude" / "claude_desktop_config.json"};
  if (id == "cursor") return {home / ".cursor" / "mcp.json"};
  if (id == "vscode") return {config / "Code" / "User" / "mcp.json"};
  if (id == "windsurf") return {home / ".codeium" / "windsurf" / "mcp_config.json"};
  if (id == "zed") return {config / "zed" / "settings.json"};
  if (id == "gemini") return {env_path("GEMINI_CLI_HOME", home) / ".gemini" / "settings.json"};
  if (id == "codex") return {env_path("CODEX_HOME", home / ".codex") / "config.toml"};
  if (id == "opencode") {
    const fs::path folder = config / "opencode";
    if (!is_there(folder / "opencode.json") && is_there(folder / "opencode.jsonc")) return {folder / "opencode.jsonc"};
    return {folder / "opencode.json"};
  }
  // Cline keeps its settings where the bundle that runs wants them: the editor's storage or its own folder.
  std::vector<fs::path> cline;
  if (const auto path = env::get("CLINE_MCP_SETTINGS_PATH"); path && !path->empty()) cline.emplace_back(*path);
  const fs::path data = env::get("CLINE_DATA_DIR").value_or("").empty()
                            ? env_path("CLINE_DIR", home / ".cline") / "data"
                            : fs::path(*env::get("CLINE_DATA_DIR"));
  cline.push_back(config / "Code" / "User" / "globalStorage" / "saoudrizwan.claude-dev" / "settings" /
                  "cline_mcp_settings.json");
  cline.push_back(data / "settings" / "cline_mcp_settings.json");
  return cline;
}

/// The files to write: those that exist, else the first.
std::vector<fs::path> targets(const Program& program, const fs::path& home) {
  auto files = config_files(program, home);
  std::vector<fs::path> present;
  std::ranges::copy_if(files, std::back_inserter(present), [](const fs::path& file) { return is_there(file); });
  return present.empty() ? std::vector{files.front()} : present;
}

bool detected(const Program& program, const fs::path& home) {
  for (const fs::path& file : config_files(program, home)) {
    if (is_there(file.parent_path())) return true;
  }
  return !program.executable.empty() && process::find_program(program.executable).has_value();
}

std::string entry(const Program& program, bool opencode_v1) {
  const std::string command = bridge_command();
  switch (program.shape) {
    case Shape::plain:
      return json::write(json::Object{{"command", command}, {"args", json::Array{std::string(kBridge)}}},
                         json::Style::pretty);
    case Shape::vscode:
      return json::write(
          json::Object{{"type", "stdio"}, {"command", command}, {"args", json::Array{std::string(kBridge)}}},
          json::Style::pretty);
    case Shape::opencode: {
      json::Object object{{"type", "local"}, {"command", json::Array{command, std::string(kBridge)}}};
      if (opencode_v1) object.emplace("enabled", true);
      return json::write(object, json::Style::pretty);
    }
    case Shape::codex: return fmt::format("command = {}\nargs = [\"{}\"]\n", json::write(command), kBridge);
  }
  return {};
}

/// OpenCode's older files keep servers right under "mcp"; the newer, and new files, under "mcp"."servers".
std::vector<std::string_view> servers_path(const Program& program, std::string_view text) {
  if (program.shape != Shape::opencode) return program.servers;
  const std::string_view mcp[] = {"mcp"};
  const std::string_view v2[] = {"mcp", "servers"};
  const bool has_mcp = jsonc::has_member(text, mcp).value_or(false);
  const bool has_v2 = jsonc::has_member(text, v2).value_or(false);
  return has_mcp && !has_v2 ? std::vector<std::string_view>{"mcp"} : program.servers;
}

std::vector<std::string_view> entry_path(const Program& program, std::string_view text) {
  auto path = servers_path(program, text);
  path.push_back(kName);
  return path;
}

std::string manual_config(const Program& program) {
  if (program.shape == Shape::codex) return fmt::format("[mcp_servers.{}]\n{}", kName, entry(program, false));
  std::vector<std::string_view> path = program.servers;
  path.push_back(kName);
  return jsonc::set_member("", path, entry(program, false)).value_or("");
}

Result<std::string> read_config(const fs::path& file) {
  if (!is_there(file)) return std::string();
  return TRY(fsutil::read_file(file, 16 << 20), "reading {}", file.string());
}

bool has_entry(const Program& program, const fs::path& file) {
  const auto text = read_config(file);
  if (!text) return false;
  if (program.shape == Shape::codex) return toml_table::has_table(*text, program.servers[0], kName).value_or(false);
  return jsonc::has_member(*text, entry_path(program, *text)).value_or(false);
}

Result<> write_config(const fs::path& file, const std::string& text) {
  const auto written = [&]() -> Result<> {
    TRY(fsutil::ensure_dir(file.parent_path()));
    return fsutil::write_atomic(file, text);
  }();
  if (!written) return fail("writing {}: {}", file.string(), written.error());
  return {};
}

Result<> add_entry(const Program& program, const fs::path& file) {
  const std::string text = TRY(read_config(file));
  std::string edited;
  if (program.shape == Shape::codex) {
    edited =
        TRY(toml_table::set_table(text, program.servers[0], kName, entry(program, false)), "reading {}", file.string());
  } else {
    const auto path = entry_path(program, text);
    const bool v1 = program.shape == Shape::opencode && path.size() == 2;
    edited = TRY(jsonc::set_member(text, path, entry(program, v1)), "reading {}", file.string());
  }
  return write_config(file, edited);
}

Result<> remove_entry(const Program& program, const fs::path& file) {
  if (!is_there(file)) return {};
  const std::string text = TRY(read_config(file));
  const std::string edited =
      program.shape == Shape::codex
          ? TRY(toml_table::remove_table(text, program.servers[0], kName), "reading {}", file.string())
          : TRY(jsonc::remove_member(text, entry_path(program, text)), "reading {}", file.string());
  if (edited == text) return {};
  return write_config(file, edited);
}

const Program* find(std::string_view target) {
  const auto& table = programs();
  const auto found = std::ranges::find(table, target, &Program::id);
  return found == table.end() ? nullptr : &*found;
}

}  // namespace

std::optional<fs::path> home_dir() {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    if (const auto value = env::get(name); value && !value->empty()) return fs::path(*value);
  }
  return std::nullopt;
}

std::string bridge_command() {
  const cli_install::CliInstallInfo cli = cli_install::info();
  if (cli.installed && !cli.stale) return cli.path;
  return cli.sidecar.empty() ? "velnor" : cli.sidecar;
}

std::string unknown_agent(std::string_view target) { return fmt::format("Unknown agent \"{}\".", target); }

std::vector<InstallInfo> install_infos(const fs::path& connection_path) {
  const auto url = read_connection_url(connection_path);
  const auto home = home_dir();
  std::vector<InstallInfo> infos;
  for (const Program& program : programs()) {
    InstallInfo& info = infos.emplace_back(InstallInfo{.id = std::string(program.id),
                                                       .label = std::string(program.label),
                                                       .installable = home.has_value(),
                                                       .url = url ? *url + "/mcp" : "",
                                                       .manual_config = manual_config(program)});
    if (!home) continue;
    const auto files = targets(program, *home);
    info.config_path = files.front().string();
    info.detected = detected(program, *home);
    info.installed = std::ranges::any_of(files, [&](const fs::path& file) { return has_entry(program, file); });
  }
  return infos;
}

/// The program and the home folder that its files are in.
Result<std::pair<const Program*, fs::path>> locate(std::string_view target) {
  const Program* program = find(target);
  if (!program) return fail("{}", unknown_agent(target));
  auto home = home_dir();
  if (!home) return fail("No home directory found for the agent config.");
  return std::pair(program, *std::move(home));
}

Result<std::vector<InstallInfo>> install(const fs::path& connection_path, std::string_view target) {
  const auto [program, home] = TRY(locate(target));
  for (const fs::path& file : targets(*program, home)) TRY(add_entry(*program, file));
  return install_infos(connection_path);
}

Result<std::vector<InstallInfo>> uninstall(const fs::path& connection_path, std::string_view target) {
  const auto [program, home] = TRY(locate(target));
  for (const fs::path& file : config_files(*program, home)) TRY(remove_entry(*program, file));
  return install_infos(connection_path);
}

}  // namespace velnor::mcp::agents
