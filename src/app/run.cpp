#include "app/run.hpp"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "app/application.hpp"
#include "app/log.hpp"
#include "base/env.hpp"
#include "base/version.hpp"
#include "gst/runtime.hpp"
#include "platform/desktop_services.hpp"
#include "platform/screen.hpp"
#include "shell/embedded.hpp"
#include "shell/relocate.hpp"

namespace velnor::app {
namespace {

enum class Ending { quit, restart };

Result<Ending> serve(platform::Shell& shell, platform::ProtectedWindows& protected_windows, const fs::path& program,
                     bool open_settings, const std::optional<std::string>& url) {
  const fs::path log_dir = TRY(env::log_dir(), "finding the log folder");
  TRY(fsutil::ensure_dir(log_dir), "creating the log folder");
  const Subscription logging = TRY(logging::init(log_dir));

  if (shell::relocate::maybe_prompt_install_on_launch(shell::relocate::Surroundings::of_this_process())) {
    return Ending::quit;
  }

  // Where no tray shows the program, the applications menu is the way back to it: a second start brings Settings up.
  kLog.warn_if_failed(
      platform::offer_in_applications_menu(program, shell::desktop_entry(), shell::icon_file("app.png")),
      "could not offer Velnor in the applications menu");
  shell::Lifecycle lifecycle(shell, program);
  const auto application = Application::setup(shell, protected_windows, lifecycle, log_dir);
  if (!application) {
    kLog.error("could not start: {}", application.error());
    return std::unexpected(application.error());
  }
  (*application)->run(open_settings, url);
  return lifecycle.restarts() ? Ending::restart : Ending::quit;
}

/// By the time this returns, every service has stopped and the next start is no second instance.
Result<Ending> live(const fs::path& program, bool open_settings, const std::optional<std::string>& url) {
  platform::ProtectedWindows protected_windows;
  // What the pages store, such as the crop page's choices, lasts from one run to the next.
  const auto data = env::data_dir();
  const auto shell = TRY(platform::open_shell({.name = "Velnor",
                                               .version = std::string(version()),
                                               .pages = shell::embedded_pages(),
                                               .icon = shell::icon_file("app.png"),
                                               .allow_automation = env::get("VELNOR_AUTOMATION") == "1",
                                               .protected_windows = &protected_windows,
                                               .open_url = url,
                                               .web_data = data ? std::optional(*data / "web") : std::nullopt}));
  if (!shell) return Ending::quit;
  return serve(*shell, protected_windows, program, open_settings, url);
}

/// Keeps the process, so that whatever started it, such as a session manager, goes on seeing it. The operator asked for
/// the restart and expects the window, so the arguments are not passed on.
Result<> start_again(const fs::path& program) {
  ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execl(program.c_str(), program.c_str(), nullptr);
  return fail_errno("restarting {}", program);
}

Result<> live_and_restart(const std::vector<std::string>& arguments) {
  const fs::path program = TRY(env::executable());
  const bool open_settings = std::ranges::count(arguments, shell::kAutostartArgument) == 0;
  // A link that the desktop asked the program to open: the one argument that is not an option.
  const auto link =
      std::ranges::find_if(arguments, [](const std::string& argument) { return !argument.starts_with("--"); });
  const auto url = link == arguments.end() ? std::nullopt : std::optional(*link);
  if (TRY(live(program, open_settings, url)) == Ending::restart) return start_again(program);
  return {};
}

/// Each stream brings new threads and frame-sized buffers. Left to itself, glibc learns to serve those from dozens of
/// arenas that never shrink, and the process grows to a gigabyte within forty connections.
void keep_heap_small() {
  ::mallopt(M_MMAP_THRESHOLD, 256 << 10);
  ::mallopt(M_ARENA_MAX, 2);
}

}  // namespace

int run(const std::vector<std::string>& arguments) {
  keep_heap_small();
  std::signal(SIGPIPE, SIG_IGN);
  gst::use_bundled_runtime();
  // GStreamer reads what its plugins offer at its first use, and on a new or changed installation it starts a scanner
  // process for that, then waits for it. A web process that the web engine started in the same moment was seen to
  // hold that scanner's pipes, and GStreamer then waited for ever: the first stream never started and the program
  // could not quit. Before any window exists, nothing else starts a process. A failure is told again at each use.
  static_cast<void>(gst::init());
  const Result<> outcome = live_and_restart(arguments);
  if (!outcome) fmt::print(stderr, "Velnor: {}\n", outcome.error());
  return outcome ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace velnor::app
