#include "mcp/tools/terminal.hpp"

#include <fmt/format.h>

namespace velnor::mcp {
namespace {

constexpr std::chrono::seconds kDefaultTimeout{60};
constexpr std::int64_t kLongestTimeout = 600;

struct RunArguments {
  std::string command;
  std::optional<std::string> cwd;
  std::optional<std::int64_t> timeout_secs;
  JSON_FIELDS_SNAKE(command, cwd, timeout_secs)
};

struct RunOutcome {
  std::optional<int> exit_code;
  std::string stdout_text;
  std::string stderr_text;
  bool stdout_truncated = false;
  bool stderr_truncated = false;
  std::optional<std::string> cwd;
  std::int64_t duration_ms = 0;
  bool timed_out = false;
  bool stopped = false;
  JSON_FIELDS_SNAKE(exit_code, (stdout_text, json::rules::named("stdout")), (stderr_text, json::rules::named("stderr")),
                    stdout_truncated, stderr_truncated, cwd, duration_ms, timed_out, stopped)
};

/// The argument, else where the agent's last command ended.
Result<fs::path> working_directory(const terminal::Registry& registry, const std::optional<std::string>& cwd,
                                   const std::string& agent_id) {
  std::optional<fs::path> folder = cwd ? std::optional(fs::path(*cwd)) : registry.agent_cwd(agent_id);
  if (!folder) return fail("no working directory: pass \"cwd\"");
  std::error_code error;
  if (!fs::is_directory(*folder, error)) return fail("not a directory: {}", folder->string());
  return *folder;
}

ToolResult run_command(terminal::Registry& registry, const Caller& caller, const json::Value& arguments) {
  const auto args = read_arguments<RunArguments>(arguments);
  if (!args) return tool_error(fmt::format("invalid arguments: {}", args.error()));
  if (args->command.empty()) return tool_error("\"command\" is empty");
  const auto timeout = args->timeout_secs
                           ? std::chrono::seconds(std::clamp<std::int64_t>(*args->timeout_secs, 1, kLongestTimeout))
                           : kDefaultTimeout;
  const auto cwd = working_directory(registry, args->cwd, caller.client_id);
  if (!cwd) return tool_error(cwd.error().text());

  auto started =
      registry.start_agent_command(caller.session_id, caller.client_id, caller.agent_name, args->command, *cwd);
  if (!started) return tool_error(started.error().text());
  const terminal::CommandOutcome outcome = std::move(started->wait).wait(timeout);
  registry.finish_agent_command(started->key);
  if (outcome.cwd) registry.remember_agent_cwd(caller.client_id, *outcome.cwd);

  const RunOutcome shown{outcome.exit_code,        outcome.out,           outcome.err,
                         outcome.out_truncated,    outcome.err_truncated, outcome.cwd,
                         outcome.duration.count(), outcome.timed_out,     outcome.stopped};
  ToolResult result = tool_value(json::read<json::Value>(json::write(shown)).value_or(nullptr));
  result.is_error = outcome.timed_out || outcome.stopped;
  return result;
}

}  // namespace

void add_terminal_tools(Toolbox& tools, terminal::Registry& registry) {
  tools.emplace("run_command", ToolSpec{[&registry](const Caller& caller, const json::Value& arguments) {
                                          return run_command(registry, caller, arguments);
                                        },
                                        always(hub::Resource::terminal)});
}

}  // namespace velnor::mcp
