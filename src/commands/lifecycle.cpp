#include "commands/lifecycle.hpp"

#include "base/logging.hpp"
#include "platform/desktop_services.hpp"
#include "shell/relocate.hpp"

namespace velnor::commands {
namespace {

constexpr logging::Logger kLog{"velnor::commands"};

enum class AppDir { logs, captures, data };
ENUM_NAMES(AppDir, "logs", "captures", "data")

Result<> reveal_app_dir(const Folders& folders, AppDir which) {
  fs::path folder = which == AppDir::logs ? folders.logs : folders.data;
  if (which == AppDir::captures) folder /= "captures";
  TRY(fsutil::ensure_dir(folder));
  return platform::reveal(newest_entry(folder).value_or(folder));
}

Result<> factory_reset(const fs::path& data) {
  kLog.warn_if_failed(platform::disable_launch_at_login(), "factory reset: could not disable autostart");
  TRY(erase_folder(data));
  kLog.warn("factory reset: app data erased, restarting");
  return {};
}

/// A page that is told nothing sees the program go away.
void add_restarts(Table& table, shell::Lifecycle& lifecycle, const fs::path& data) {
  table.add_raw("restart_app", [&](platform::CommandCall) { lifecycle.restart(); });
  // The capture editor's end of a quit that it took from the menu, once its edit is saved or let go.
  table.add_raw("quit_app", [&](platform::CommandCall) { lifecycle.quit(); });
  table.add_raw("factory_reset", [&lifecycle, data](platform::CommandCall call) {
    if (auto erased = factory_reset(data); !erased) return call.respond(std::unexpected(std::move(erased).error()));
    lifecycle.restart();
  });
}

void add_relocation(Table& table, shell::Lifecycle& lifecycle) {
  using shell::relocate::Surroundings;
  table.add("relocate_status", [] { return shell::relocate::status(Surroundings::of_this_process()); });
  table.add("relocate_to_applications", [&]() -> Result<> {
    if (TRY(shell::relocate::relocate_to_applications(Surroundings::of_this_process()))) lifecycle.quit();
    return {};
  });
}

}  // namespace

void add_lifecycle_commands(Table& table, const hub::Hub& hub, shell::Lifecycle& lifecycle, const Folders& folders) {
  hub::Settings& settings = hub.settings();

  table.add("get_log_level", [&] { return settings.log_level(); });
  table.add("set_log_level", {"level"}, [&](hub::LogLevel level) -> Result<> {
    TRY(settings.set_log_level(level));
    apply_log_level(level);
    return {};
  });

  table.add("get_autostart", &platform::launches_at_login);
  table.add("set_autostart", {"enabled"}, [&](bool enabled) {
    return enabled ? platform::enable_launch_at_login({lifecycle.program(), std::string(shell::kAutostartArgument)})
                   : platform::disable_launch_at_login();
  });

  table.add("reveal_app_dir", {"which"}, [folders](AppDir which) { return reveal_app_dir(folders, which); });
  add_restarts(table, lifecycle, folders.data);
  add_relocation(table, lifecycle);
}

void apply_log_level(hub::LogLevel level) { logging::set_level(*parse_enum<logging::Level>(name_of(level))); }

std::optional<fs::path> newest_entry(const fs::path& folder) {
  std::optional<fs::path> newest;
  auto newest_time = fs::file_time_type::min();
  std::error_code error;
  for (fs::directory_iterator entry(folder, error); entry != end(entry); entry.increment(error)) {
    const auto time = entry->last_write_time(error);
    if (error || time < newest_time) continue;
    newest = entry->path();
    newest_time = time;
  }
  return newest;
}

Result<> erase_folder(const fs::path& folder) {
  const fs::path aside = fs::path(folder) += ".erased";
  std::error_code error;
  fs::remove_all(aside, error);  // What an interrupted reset left.
  if (!error && fs::exists(folder, error)) fs::rename(folder, aside, error);
  if (!error) fs::remove_all(aside, error);
  if (error) return std::unexpected(Error(error).context("erasing {}", folder));
  return {};
}

}  // namespace velnor::commands
