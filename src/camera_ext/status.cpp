#include "camera_ext/status.hpp"

#include "base/text.hpp"
#include "base/time_text.hpp"
#include "hub/events.hpp"

namespace velnor::camera_ext {
namespace {

constexpr Duration kProbeInterval = 1s;
/// The probe gives up by itself after 3 s; this is for a feeder that hangs regardless.
constexpr Duration kProbePatience = 5s;
constexpr std::string_view kFeederPrefix = "velnor-camera-feeder: ";

/// The last line that the probe wrote, without the feeder's name.
std::optional<std::string> last_line(std::string_view err) {
  const auto lines = text::split(text::trim(err), '\n');
  if (lines.empty() || lines.back().empty()) return std::nullopt;
  std::string_view line = text::trim(lines.back());
  if (line.starts_with(kFeederPrefix)) line.remove_prefix(kFeederPrefix.size());
  return std::string(line);
}

}  // namespace

CameraExtPhase phase_of(const process::ExitStatus& status) {
  if (!status.code) return CameraExtPhase::unknown;
  switch (*status.code) {
    case 0: return CameraExtPhase::vending;
    case 3: return CameraExtPhase::absent;
    case 4: return CameraExtPhase::foreign;
    default: return CameraExtPhase::unknown;
  }
}

CameraExtState::CameraExtState(const Clock& clock, Programs programs) : clock_(clock), programs_(std::move(programs)) {
  status_.lock()->feeder_present = programs_.feeder_present();
}

void CameraExtState::change(hub::Events& events, const std::function<void(CameraExtStatus&)>& change) {
  CameraExtStatus after;
  bool changed = false;
  {
    auto status = status_.lock();
    const CameraExtStatus before = *status;
    change(*status);
    changed = status->phase != before.phase || status->detail != before.detail;
    after = *status;
  }
  if (changed) events.emit("camera-extension:changed", after);
}

void refresh(hub::Events& events, CameraExtState& state) {
  const std::lock_guard probing(state.probing_);
  const Instant now = state.clock_.now();
  if (state.probed_at_ && now - *state.probed_at_ < kProbeInterval) return;
  state.probed_at_ = now;

  CameraExtPhase phase = CameraExtPhase::unknown;
  std::optional<std::string> detail;
  if (!state.snapshot().feeder_present) {
    detail = "the camera feeder is not installed";
  } else if (auto probe = process::run({{state.programs_.feeder.string(), "--probe"}}, kProbePatience)) {
    phase = phase_of(probe->status);
    detail = last_line(probe->err);
  } else {
    detail = fmt::format("{}", probe.error());
  }
  const std::string at = to_rfc3339(state.clock_.wall());
  state.change(events, [&](CameraExtStatus& status) {
    status.phase = phase;
    status.detail = detail;
    status.refreshed_at = at;
  });
}

}  // namespace velnor::camera_ext
