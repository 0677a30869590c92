#include "camera_ext/activation.hpp"

#include <fcntl.h>
#include <fmt/ranges.h>
#include <signal.h>

#include "base/env.hpp"
#include "base/logging.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "camera_ext/camera_ids.hpp"
#include "hub/hub.hpp"
#include "hub/settings/settings.hpp"

namespace velnor::camera_ext {
namespace {

constexpr logging::Logger kLog{"velnor::camera_ext"};
constexpr Duration kCommandPatience = 10s;
/// How long a started camera may take to show, or a stopped one to go.
constexpr int kSettleProbes = 6;

fs::path runtime_dir() {
  const auto folder = env::get("XDG_RUNTIME_DIR");
  return folder && !folder->empty() ? fs::path(*folder) : fs::path("/tmp");
}

Result<> systemctl(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"systemctl", "--user"});
  const auto output = TRY(process::run({arguments}, kCommandPatience));
  if (!output.status.success()) {
    return fail("{} failed: {}", fmt::join(arguments, " "), text::collapse_spaces(output.err));
  }
  return {};
}

/// In the quoting of a unit's command line: within double quotes, with the characters that the manager expands
/// written out.
std::string quoted_for_unit(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    if (c == '%') quoted += '%';
    if (c == '$') quoted += '$';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::string service_unit(const fs::path& service) {
  return fmt::format(
      "[Unit]\n"
      "Description={}\n"
      "After=pipewire.service\n"
      "\n"
      "[Service]\n"
      "ExecStart={}\n"
      "Restart=on-failure\n"
      "RestartSec=2\n"
      "\n"
      "[Install]\n"
      "WantedBy=default.target\n",
      kDeviceName, quoted_for_unit(service.string()));
}

bool has_user_manager() {
  std::error_code ignored;
  return fs::exists(runtime_dir() / "systemd" / "private", ignored);
}

std::optional<pid_t> running_service(const fs::path& service) {
  const auto text = fsutil::read_file(runtime_dir() / fmt::format("{}.pid", kServiceProgram));
  if (!text) return std::nullopt;
  const auto pid = text::parse_number<pid_t>(text::trim(*text));
  if (!pid || *pid <= 0) return std::nullopt;
  std::error_code error;
  const fs::path running = fs::read_symlink(fs::path("/proc") / std::to_string(*pid) / "exe", error);
  if (error || running != fs::canonical(service, error) || error) return std::nullopt;
  return pid;
}

Activation::Activation(hub::Hub& hub, CameraExtState& state, fs::path log_dir)
    : hub_(hub),
      state_(state),
      log_dir_(std::move(log_dir)),
      queue_("camera-ext", [this](Request& request, std::stop_token stop) { handle(request, stop); }) {}

void Activation::submit(Request request) { kLog.warn_if_failed(queue_.push(request), "virtual camera"); }

void Activation::handle(Request request, std::stop_token stop) {
  const bool on = request == Request::activate;
  auto done = on ? start_service() : stop_service();
  if (!done) {
    kLog.warn("could not {} the virtual camera: {}", on ? "start" : "stop", done.error());
    const std::string detail = fmt::format("{}", done.error());
    state_.change(hub_.events(), [&](CameraExtStatus& status) { status.detail = detail; });
    return;
  }
  kLog.warn_if_failed(hub_.settings().set_camera_ext_installed(on), "remembering the virtual camera");
  settle(request, stop);
}

Result<> Activation::start_service() {
  const fs::path& service = state_.programs().service;
  if (!process::is_executable(service)) return fail("the camera service is not installed");
  if (has_user_manager()) {
    const fs::path folder = TRY(env::config_home()) / "systemd" / "user";
    TRY(fsutil::ensure_dir(folder));
    TRY(fsutil::write_atomic(folder / kServiceUnit, service_unit(service)));
    TRY(systemctl({"daemon-reload"}));
    return systemctl({"enable", "--now", std::string(kServiceUnit)});
  }
  if (running_service(service)) return {};
  TRY(fsutil::ensure_dir(log_dir_));
  const fs::path log = log_dir_ / fmt::format("{}.log", kServiceProgram);
  UniqueFd err(::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!err) return fail_errno("opening {}", log);
  return process::spawn_detached({{service.string()}}, {.err = err.get()});
}

Result<> Activation::stop_service() {
  const fs::path& service = state_.programs().service;
  if (has_user_manager()) return systemctl({"disable", "--now", std::string(kServiceUnit)});
  if (const auto pid = running_service(service)) {
    if (::kill(*pid, SIGTERM) != 0 && errno != ESRCH) return fail_errno("stopping the camera service");
  }
  return {};
}

void Activation::settle(Request request, std::stop_token stop) {
  for (int probe = 0; probe < kSettleProbes && !stop.stop_requested(); ++probe) {
    refresh(hub_.events(), state_);
    const bool vending = state_.snapshot().phase == CameraExtPhase::vending;
    if (vending == (request == Request::activate)) return;
    // The probe runs at most once a second.
    if (!sleep_unless_stopped(stop, 1s)) return;
  }
}

}  // namespace velnor::camera_ext
