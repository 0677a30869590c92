#include "shell/relocate.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "base/env.hpp"
#include "base/logging.hpp"

namespace velnor::shell::relocate {
namespace {

constexpr logging::Logger kLog{"velnor::relocate"};

constexpr const char* kOffer =
    R"(display dialog "Velnor works best from your Applications folder. Move it there now? Some features don't work )"
    R"(while it runs from a downloaded copy." with title "Install Velnor" buttons {"Not Now", "Move to Applications"} )"
    R"(default button "Move to Applications" with icon note)";

/// The tools wait for the operator.
constexpr Duration kToolTimeout = 24h;

std::optional<fs::path> bundle_path(const fs::path& executable) {
  const fs::path programs = executable.parent_path();
  const fs::path contents = programs.parent_path();
  const fs::path bundle = contents.parent_path();
  if (programs.filename() != "MacOS" || contents.filename() != "Contents" || bundle.extension() != ".app") return {};
  return bundle;
}

bool is_inside(const fs::path& path, const fs::path& folder) {
  return std::ranges::mismatch(folder, path).in1 == folder.end();
}

bool can_create_file_in(const fs::path& folder) {
  const fs::path probe = folder / fmt::format(".velnor-write-probe-{}", ::getpid());
  const UniqueFd file(::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file) ::unlink(probe.c_str());
  return static_cast<bool>(file);
}

std::string sh_quote(const fs::path& path) {
  std::string quoted = "'";
  for (const char c : text::to_utf8_lossy(path.native())) quoted += c == '\'' ? R"('\'')" : std::string(1, c);
  return quoted + "'";
}

std::string applescript_quote(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

Result<process::Output> run_applescript(const Surroundings& system, const std::string& script) {
  return system.run({"/usr/bin/osascript", "-e", script});
}

std::string complaint_of(const process::Output& output) {
  return std::string(text::trim(text::to_utf8_lossy(output.err)));
}

Reason reason_to_move(const Surroundings& system, const fs::path& bundle) {
  if (is_inside(bundle, system.applications)) return Reason::none;
  if (!system.home.empty() && is_inside(bundle, system.home / "Applications")) return Reason::none;
  if (bundle.native().contains("/AppTranslocation/")) return Reason::translocated;
  if (is_inside(bundle, system.volumes) && !system.is_writable(bundle.parent_path())) return Reason::dmg;
  return Reason::loose_folder;
}

/// The volume that the bundle is on, or the read-only one that a translocated copy came from.
std::optional<fs::path> volume_to_eject(const Surroundings& system, const fs::path& bundle) {
  if (is_inside(bundle, system.volumes)) return system.volumes / *bundle.lexically_relative(system.volumes).begin();
  std::error_code error;
  for (fs::directory_iterator volume(system.volumes, error); volume != end(volume); volume.increment(error)) {
    if (fs::exists(volume->path() / bundle.filename(), error) && !system.is_writable(*volume)) return *volume;
  }
  return std::nullopt;
}

Result<> copy_as_user(const Surroundings& system, const fs::path& bundle, const fs::path& target) {
  std::error_code error;
  fs::remove_all(target, error);
  if (error) return fail("couldn't replace {}: {}", target.native(), error.message());
  const auto copy = TRY(system.run({"/usr/bin/ditto", bundle, target}), "ditto failed to launch");
  if (!copy.status.success()) return fail("copy failed: {}", complaint_of(copy));
  std::ignore = system.run({"/usr/bin/xattr", "-dr", "com.apple.quarantine", target});
  return {};
}

Result<> copy_as_administrator(const Surroundings& system, const fs::path& bundle, const fs::path& target) {
  const std::string command =
      fmt::format("/bin/rm -rf {0} && /usr/bin/ditto {1} {0} && (/usr/bin/xattr -dr com.apple.quarantine {0} || true)",
                  sh_quote(target), sh_quote(bundle));
  const auto script = fmt::format("do shell script {} with administrator privileges", applescript_quote(command));
  const auto copy = TRY(run_applescript(system, script), "osascript failed to launch");
  if (copy.status.success()) return {};
  if (copy.err.contains("-128")) return fail("Authorization was cancelled.");
  return fail("privileged copy failed: {}", complaint_of(copy));
}

void relaunch_after_exit(const Surroundings& system, const fs::path& target, const std::optional<fs::path>& volume) {
  const std::string eject =
      volume ? fmt::format("/usr/bin/hdiutil detach -quiet {0} || /usr/bin/hdiutil detach -force -quiet {0}; ",
                           sh_quote(*volume))
             : "";
  system.start_detached({"/bin/sh", "-c",
                         fmt::format("while /bin/kill -0 {} 2>/dev/null; do /bin/sleep 0.1; done; {}/usr/bin/open {}",
                                     ::getpid(), eject, sh_quote(target))});
}

}  // namespace

Surroundings Surroundings::of_this_process() {
  return {
      .executable = env::executable().value_or(""),
      .home = env::get("HOME").value_or(env::get("USERPROFILE").value_or("")),
      .is_writable = can_create_file_in,
      .run = [](const auto& argv) { return process::run({argv}, kToolTimeout); },
      .start_detached = [](const auto& argv) { std::ignore = process::spawn_detached({argv}); },
  };
}

Status status(const Surroundings& system) {
  const auto bundle = bundle_path(system.executable);
  if (!bundle) return {};
  const Reason reason = reason_to_move(system, *bundle);
  return {.supported = true,
          .installed = reason == Reason::none,
          .needs_move = reason != Reason::none,
          .reason = reason,
          .target = system.applications / bundle->filename()};
}

Result<bool> relocate_to_applications(const Surroundings& system) {
  const auto bundle = bundle_path(system.executable);
  if (!bundle) return fail("Not running from an app bundle.");
  const fs::path target = system.applications / bundle->filename();
  if (std::error_code missing; fs::equivalent(*bundle, target, missing)) return false;

  const auto volume = volume_to_eject(system, *bundle);
  const auto copy = system.is_writable(system.applications) ? copy_as_user : copy_as_administrator;
  TRY(copy(system, *bundle, target));
  kLog.info("relocated to Applications; relaunching target={} eject={}", target, volume.value_or(""));
  relaunch_after_exit(system, target, volume);
  return true;
}

bool maybe_prompt_install_on_launch(const Surroundings& system) {
  const Reason reason = status(system).reason;
  if (reason != Reason::dmg && reason != Reason::translocated) return false;

  const auto answer = run_applescript(system, kOffer);
  if (!answer || !answer->status.success() || !answer->out.contains("Move to Applications")) {
    kLog.info("declined move to Applications on launch reason={}", reason == Reason::dmg ? "Dmg" : "Translocated");
    return false;
  }
  const auto moved = relocate_to_applications(system);
  if (moved) return *moved;
  kLog.error("relocate on launch failed: {}", moved.error());
  std::ignore = run_applescript(system, fmt::format(R"(display alert "Couldn't move Velnor" message {} as critical)",
                                                    applescript_quote(moved.error().text())));
  return false;
}

}  // namespace velnor::shell::relocate
