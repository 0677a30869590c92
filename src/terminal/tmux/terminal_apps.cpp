#include "terminal/tmux/terminal_apps.hpp"

#include <array>
#include <thread>

#include "base/crypto.hpp"
#include "terminal/environment.hpp"

namespace velnor::terminal::tmux {
namespace {

constexpr Duration kOpeningTime = 15s;
constexpr Duration kOpeningPoll = 20ms;

struct KnownApp {
  std::string_view name;
  std::string_view program;
  /// What goes before the command that it is to run.
  std::string_view run_option;
};

constexpr KnownApp kDefaultApp{"", "x-terminal-emulator", "-e"};
constexpr auto kKnownApps = std::to_array<KnownApp>({
    {"Ghostty", "ghostty", "-e"},
    {"GNOME Terminal", "gnome-terminal", "--"},
    {"Konsole", "konsole", "-e"},
    {"Xfce Terminal", "xfce4-terminal", "-x"},
    {"Alacritty", "alacritty", "-e"},
    {"kitty", "kitty", "--"},
    {"XTerm", "xterm", "-e"},
});

const KnownApp& app_at(const fs::path& path) {
  const auto known = std::ranges::find(kKnownApps, path.filename().native(), &KnownApp::program);
  return known == kKnownApps.end() ? kDefaultApp : *known;
}

Result<fs::path> choose_app(const std::optional<std::string>& chosen) {
  if (chosen && process::is_executable(*chosen)) return *chosen;
  if (auto path = process::find_program(kDefaultApp.program)) return *path;
  if (const auto apps = installed_terminal_apps(); !apps.empty()) return apps.front().path;
  return fail("no terminal application is installed");
}

/// An emulator may run for days, or hand over to another process, so its exit tells nothing. The script shows that it
/// was started by removing itself.
std::string attach_script(const Tmux& tmux, const std::string& session) {
  return fmt::format("#!/bin/sh\nrm -f -- \"$0\"\n{}exec {}\n",
                     tmux.tmpdir ? fmt::format("export TMUX_TMPDIR={}\n", quote(*tmux.tmpdir)) : "",
                     attach_command_line(tmux, session, quote(tmux.path)));
}

}  // namespace

std::vector<TerminalApp> installed_terminal_apps() {
  std::vector<TerminalApp> apps;
  for (const KnownApp& app : kKnownApps) {
    if (const auto path = process::find_program(app.program)) apps.push_back({std::string(app.name), *path});
  }
  return apps;
}

Result<> open_in_terminal_app(const Tmux& tmux, const std::string& session,
                              const std::optional<std::string>& app_path) {
  const auto folder = TRY(fsutil::TempDir::create(), "write the attach script");
  const fs::path script = folder.path() / fmt::format("velnor-attach-{}.command", crypto::uuid_v4());
  TRY(fsutil::write_atomic(script, attach_script(tmux, session), fsutil::Access::owner_only),
      "write the attach script");

  // Through the shell, as the temporary folder may not allow programs to run.
  const fs::path app = TRY(choose_app(app_path), "open a terminal window");
  TRY(process::spawn_detached(
          {{app, std::string(app_at(app).run_option), "/bin/sh", script}, {{"TMUX", std::nullopt}}}),
      "open a terminal window");

  const Instant deadline = Instant::clock::now() + kOpeningTime;
  for (std::error_code ignored; fs::exists(script, ignored); std::this_thread::sleep_for(kOpeningPoll)) {
    if (Instant::clock::now() >= deadline) return fail("no application opened the attach script");
  }
  return {};
}

}  // namespace velnor::terminal::tmux
