#include <gtest/gtest.h>

#include "base/fsutil.hpp"
#include "mcp/agents/cli_install.hpp"
#include "mcp/agents/jsonc.hpp"
#include "mcp/agents/programs.hpp"
#include "mcp/agents/skill.hpp"
#include "mcp/agents/toml_table.hpp"
#include "mcp/connection.hpp"
#include "support/testing.hpp"

namespace velnor::mcp::agents {
namespace {

using namespace testing;

/// A home folder of the test's own, with none of the variables that move the programs' files.
class AgentsTest : public ::testing::Test {
 protected:
  std::string read(const fs::path& relative) const { return must(fsutil::read_file(home_.path() / relative)); }
  void write(const fs::path& relative, std::string_view text) const {
    must(fsutil::ensure_dir((home_.path() / relative).parent_path()));
    must(fsutil::write_atomic(home_.path() / relative, text));
  }
  const InstallInfo& info(const std::vector<InstallInfo>& infos, std::string_view id) const {
    return *std::ranges::find(infos, id, &InstallInfo::id);
  }

  fsutil::TempDir home_ = temp_dir();
  fs::path connection_ = home_.path() / "data" / "mcp" / "connection.json";
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv codex_{"CODEX_HOME", std::nullopt};
  ScopedEnv gemini_{"GEMINI_CLI_HOME", std::nullopt};
  ScopedEnv cline_{"CLINE_MCP_SETTINGS_PATH", std::nullopt};
  ScopedEnv cline_data_{"CLINE_DATA_DIR", std::nullopt};
  ScopedEnv cline_dir_{"CLINE_DIR", std::nullopt};
};

TEST_F(AgentsTest, NineProgramsInTheirOrderWithoutAUrlBeforeTheServerWritesOne) {
  auto infos = install_infos(connection_);
  std::vector<std::string> ids;
  for (const InstallInfo& entry : infos) ids.push_back(entry.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"claude", "cursor", "vscode", "windsurf", "zed", "cline", "gemini", "codex",
                                           "opencode"}));
  EXPECT_TRUE(
      std::ranges::all_of(infos, [](const InstallInfo& entry) { return entry.url.empty() && !entry.installed; }));

  must(write_connection(connection_, "http://127.0.0.1:36401"));
  infos = install_infos(connection_);
  EXPECT_EQ(info(infos, "zed").url, "http://127.0.0.1:36401/mcp");
  EXPECT_EQ(info(infos, "codex").config_path, (home_.path() / ".codex" / "config.toml").string());
  EXPECT_NE(info(infos, "codex").manual_config.find("[mcp_servers.velnor]"), std::string::npos);
}

TEST_F(AgentsTest, InstallingCreatesTheFileAndUninstallingKeepsTheOtherServersByteForByte) {
  const auto infos = must(install(connection_, "cursor"));
  EXPECT_TRUE(info(infos, "cursor").installed);
  const json::Value written = parse_json(read(".cursor/mcp.json"));
  EXPECT_EQ(written["mcpServers"]["velnor"]["args"], json::Value(json::Array{"mcp-bridge"}));

  const std::string others = "{\n  \"mcpServers\": {\n    \"other\": { \"command\": \"x\" }\n  },\n  \"k\": 1\n}\n";
  write(".cursor/mcp.json", others);
  must(install(connection_, "cursor"));
  EXPECT_NE(read(".cursor/mcp.json").find("\"velnor\""), std::string::npos);
  EXPECT_FALSE(info(must(uninstall(connection_, "cursor")), "cursor").installed);
  EXPECT_EQ(read(".cursor/mcp.json"), others);
}

TEST_F(AgentsTest, FilesWithCommentsKeepEveryByteThatIsNotTheEntry) {
  struct Case {
    std::string_view target;
    fs::path file;
    std::string text;
  };
  const Case cases[] = {
      {"vscode", ".config/Code/User/mcp.json",
       "// my servers\n{\n  \"servers\": {\n    /* keep */ \"a\": {\"type\": \"stdio\", \"command\": \"a\"}, // a\n  "
       "},\n}\n"},
      {"zed", ".config/zed/settings.json", "{\n  // the theme\n  \"theme\": \"One Dark\",\n}\n"},
      {"gemini", ".gemini/settings.json", "{}"},
      {"codex", ".codex/config.toml",
       "# Codex settings\nmodel = \"o3\" # inline\n\n[mcp_servers.other]\ncommand = \"x\"\n\n[tui]\n# keep "
       "me\nnotifications = true\n"},
      {"opencode", ".config/opencode/opencode.json", "{\n  \"$schema\": \"https://opencode.ai/config.json\"\n}\n"},
  };
  for (const Case& c : cases) {
    write(c.file, c.text);
    must(install(connection_, c.target));
    const std::string installed = read(c.file);
    EXPECT_NE(installed.find("mcp-bridge"), std::string::npos) << c.target;
    EXPECT_TRUE(info(install_infos(connection_), c.target).installed) << c.target;
    must(uninstall(connection_, c.target));
    const std::string removed = read(c.file);
    // Only the entry came and went; an object that the entry needed stays, empty.
    if (c.target == "zed" || c.target == "gemini" || c.target == "opencode") {
      EXPECT_FALSE(info(install_infos(connection_), c.target).installed) << c.target;
    } else {
      EXPECT_EQ(removed, c.text) << c.target << "\n" << installed;
    }
  }
  EXPECT_NE(read(".config/zed/settings.json").find("// the theme\n  \"theme\": \"One Dark\","), std::string::npos);
}

TEST_F(AgentsTest, ACodexTableOfItsOwnIsReplacedAndItsEmptiedParentRemoved) {
  const std::string text =
      "# top\n[mcp_servers]\n\n[mcp_servers.velnor]\ncommand = \"old\"\n[mcp_servers.velnor.env]\nA = "
      "\"1\"\n\n[tui]\nx = 1\n";
  write(".codex/config.toml", text);
  must(install(connection_, "codex"));
  const std::string installed = read(".codex/config.toml");
  EXPECT_EQ(installed.find("old"), std::string::npos);
  EXPECT_EQ(installed.find("A = "), std::string::npos);
  EXPECT_NE(installed.find("\n\n[tui]\nx = 1\n"), std::string::npos) << installed;
  must(uninstall(connection_, "codex"));
  EXPECT_EQ(read(".codex/config.toml"), "# top\n\n[tui]\nx = 1\n");
}

TEST_F(AgentsTest, OpenCodeFollowsTheFormThatTheFileAlreadyUses) {
  write(".config/opencode/opencode.json", R"({"mcp": {"old": {"type": "local", "command": ["o"], "enabled": true}}})");
  must(install(connection_, "opencode"));
  const json::Value older = parse_json(read(".config/opencode/opencode.json"));
  EXPECT_EQ(older["mcp"]["velnor"]["enabled"], json::Value(true));
  EXPECT_EQ(older["mcp"]["velnor"]["command"][1], json::Value("mcp-bridge"));

  write(".config/opencode/opencode.json", "");
  must(install(connection_, "opencode"));
  const json::Value newer = parse_json(read(".config/opencode/opencode.json"));
  EXPECT_EQ(newer["mcp"]["servers"]["velnor"]["type"], json::Value("local"));
}

TEST_F(AgentsTest, UnknownTargetsAndUnreadableFilesChangeNothing) {
  EXPECT_EQ(error_of(install(connection_, "Claude")), "Unknown agent \"Claude\".");
  EXPECT_EQ(error_of(uninstall(connection_, "nobody")), "Unknown agent \"nobody\".");
  EXPECT_FALSE(fs::exists(home_.path() / ".config"));

  const std::string broken = "{\"mcpServers\": {\"a\": 1,,}}";
  write(".cursor/mcp.json", broken);
  EXPECT_NE(error_of(install(connection_, "cursor")).find("not valid JSON"), std::string::npos);
  EXPECT_EQ(read(".cursor/mcp.json"), broken);
  write(".codex/config.toml", "[broken\n");
  EXPECT_NE(error_of(install(connection_, "codex")).find("not valid TOML"), std::string::npos);
  EXPECT_EQ(read(".codex/config.toml"), "[broken\n");
  write(".config/Claude/claude_desktop_config.json", "[1, 2]");
  EXPECT_NE(error_of(install(connection_, "claude")).find("not an object"), std::string::npos);
}

TEST_F(AgentsTest, WithoutAHomeThereIsNoConfigToWrite) {
  const ScopedEnv no_home("HOME", std::nullopt);
  const ScopedEnv no_profile("USERPROFILE", "");
  EXPECT_EQ(error_of(install(connection_, "cursor")), "No home directory found for the agent config.");
  EXPECT_FALSE(info(install_infos(connection_), "cursor").installable);
}

TEST(Jsonc, EditsLandInsideTheRightObjectWhateverItsCommentsAndCommas) {
  const std::string_view path[] = {"a", "b"};
  struct Case {
    std::string_view before;
    std::string_view after;
  };
  const Case cases[] = {
      {"{}", "{\n  \"a\": {\n    \"b\": 1\n  }\n}"},
      {"{\"a\": {}}", "{\"a\": {\n  \"b\": 1\n}}"},
      {"{\"a\": {\"c\": 2}}", "{\"a\": {\"c\": 2,\n\"b\": 1}}"},
      {"{\"a\": {\"c\": 2,}}", "{\"a\": {\"c\": 2,\n\"b\": 1,}}"},
      {"{\"a\": {\"b\": [1, {\"x\": \"}\"}] /* } */}}", "{\"a\": {\"b\": 1 /* } */}}"},
  };
  for (const Case& c : cases) EXPECT_EQ(must(jsonc::set_member(c.before, path, "1")), c.after) << c.before;
  EXPECT_EQ(must(jsonc::remove_member("{\"a\": {\"c\": 2, \"b\": 1}}", path)), "{\"a\": {\"c\": 2}}");
  EXPECT_EQ(must(jsonc::remove_member("{\"a\": {\"b\": 1, \"c\": 2}}", path)), "{\"a\": {\"c\": 2}}");
  EXPECT_EQ(must(jsonc::remove_member("{\"a\": {\"b\": 1}}", path)), "{\"a\": {}}");
  EXPECT_NE(error_of(jsonc::set_member("{\"a\": 3}", path, "1")).find("\"a\" is not an object"), std::string::npos);
  EXPECT_FALSE(jsonc::has_member("/* never ends", path));
}

TEST_F(AgentsTest, TheSkillInstallsWithItsVersionAndIsRefreshedWhenOlder) {
  EXPECT_EQ(error_of(skill::install("claude")), "Unknown agent \"claude\".");
  const auto none = must(skill::uninstall("claude-code"));
  ASSERT_EQ(none.size(), 1);
  EXPECT_FALSE(none.front().installed);

  const auto installed = must(skill::install("claude-code"));
  EXPECT_TRUE(installed.front().installed);
  EXPECT_EQ(installed.front().installed_version, installed.front().shipped_version);
  EXPECT_NE(read(".claude/skills/velnor/SKILL.md").find("name: velnor"), std::string::npos);
  EXPECT_EQ(skill::refresh_stale(), std::vector<std::string>{});

  write(".claude/skills/velnor/.velnor-skill-version", "0.9\n");
  EXPECT_TRUE(skill::infos().front().update_available);
  EXPECT_EQ(skill::refresh_stale(), std::vector<std::string>{"claude-code"});
  EXPECT_FALSE(skill::infos().front().update_available);
  must(skill::uninstall("claude-code"));
  EXPECT_FALSE(fs::exists(home_.path() / ".claude" / "skills" / "velnor"));
}

TEST_F(AgentsTest, TheCommandLineToolIsLinkedIntoTheUsersBinAndTheEntriesRunIt) {
  const auto before = cli_install::info();
  ASSERT_TRUE(before.available) << "the tests run beside the built velnor";
  EXPECT_FALSE(before.installed);
  EXPECT_EQ(bridge_command(), before.sidecar);

  const auto after = must(cli_install::install());
  EXPECT_TRUE(after.installed);
  EXPECT_FALSE(after.stale);
  EXPECT_EQ(after.path, (home_.path() / ".local" / "bin" / "velnor").string());
  EXPECT_EQ(fs::read_symlink(after.path), before.sidecar);
  EXPECT_EQ(bridge_command(), after.path);

  EXPECT_FALSE(must(cli_install::uninstall()).installed);
  write(".local/bin/velnor", "mine");
  EXPECT_NE(error_of(cli_install::install()).find("is not a link"), std::string::npos);
  EXPECT_EQ(read(".local/bin/velnor"), "mine");
}

}  // namespace
}  // namespace velnor::mcp::agents
