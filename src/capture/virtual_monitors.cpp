#include "capture/virtual_monitors.hpp"

#include <thread>

#include "base/logging.hpp"
#include "capture/source_id.hpp"
#include "hub/events.hpp"
#include "hub/permissions/permissions.hpp"
#include "hub/settings/switches.hpp"

namespace velnor::capture {
namespace {

using platform::DisplayNumber;
using enum VirtualMonitorError;

constexpr logging::Logger kLog{"velnor::virtual_monitor"};
constexpr std::size_t kMostMonitors = 4;
constexpr Duration kEnumerationLimit = 2s;
constexpr Duration kEnumerationPause = 100ms;

platform::VirtualDisplaySpec spec_for(std::string_view client_id, const NormalizedRequest& request) {
  return {.name = "Velnor Virtual Monitor",
          .modes = request.modes,
          .width_mm = request.width_mm,
          .height_mm = request.height_mm,
          .vendor_id = 0x598e,  // "VLN", as EDID spells a maker.
          .product_id = 1,
          .serial = serial_number_for(client_id)};
}

}  // namespace

std::string_view describe(VirtualMonitorError error) {
  switch (error) {
    case unsupported: return "virtual monitors aren't supported on this system";
    case disabled: return "virtual monitors are turned off";
    case invalid_size: return "the requested size is out of range";
    case no_slot: return "no virtual monitor slot is available";
    case system_refused: return "the system refused to create the display";
    case never_capturable: return "the created display never became capturable";
    case still_mirrored: return "the new display could not be taken out of mirroring";
  }
  std::unreachable();
}

VirtualMonitors::VirtualMonitors(hub::Hub hub, CaptureBackend& capture, platform::Displays& displays,
                                 platform::VirtualDisplays& virtual_displays)
    : hub_(std::move(hub)),
      capture_(capture),
      virtual_displays_(virtual_displays),
      placement_(displays, virtual_displays),
      serving_hub_(hub_.ports().virtual_monitors.connect(*this)) {}

VirtualMonitors::~VirtualMonitors() {
  serving_hub_.reset();
  destroy_all_virtual_monitors();
}

Result<VirtualMonitorInfo, VirtualMonitorError> VirtualMonitors::create_virtual_monitor(
    const std::string& client_id, const std::string& client_name, const VirtualMonitorRequest& request) {
  constexpr auto kResource = protocol::Resource::virtual_monitor;
  if (!virtual_displays_.is_supported()) return std::unexpected(unsupported);
  if (!hub_.permissions().ask_permission(client_id, kResource)) return std::unexpected(disabled);

  std::unique_lock creating(creating_);
  if (auto existing = virtual_monitor_for_client(client_id)) return *std::move(existing);
  const auto normalized = normalize(request);
  if (!normalized) return std::unexpected(invalid_size);
  if (monitors_.lock()->size() >= kMostMonitors) return std::unexpected(no_slot);

  const DisplayNumber display = TRY(bring_up(spec_for(client_id, *normalized)));
  const platform::DisplayMode& mode = normalized->modes.front();
  VirtualMonitorInfo monitor{{client_id, client_name, display_source(display)}, display, {mode.width, mode.height}};
  monitors_.lock()->emplace(client_id, monitor);
  creating.unlock();
  kLog.info("virtual monitor created for an admitted client");
  notify_virtual_monitors_changed();

  // A permission withdrawn in the meantime found no monitor to take away.
  if (hub_.permissions().permits_quiet(client_id, kResource)) return monitor;
  destroy_virtual_monitor(client_id);
  return std::unexpected(disabled);
}

Result<DisplayNumber, VirtualMonitorError> VirtualMonitors::bring_up(const platform::VirtualDisplaySpec& spec) {
  const auto previous_main = placement_.main_display();
  const auto display = virtual_displays_.create(spec);
  if (!kLog.warn_if_failed(display, "virtual monitor: the display was refused")) return std::unexpected(system_refused);
  managed_displays_.lock()->insert(*display);
  const auto failure = settle(*display, previous_main);
  if (!failure) return *display;
  release_virtual_display(*display);
  return std::unexpected(*failure);
}

std::optional<VirtualMonitorError> VirtualMonitors::settle(DisplayNumber display,
                                                           std::optional<DisplayNumber> previous_main) {
  if (!placement_.ensure_extended(display, previous_main)) {
    kLog.warn("virtual monitor: macOS kept the new display in a mirror set; removing it");
    return still_mirrored;
  }
  if (!placement_.ensure_appended(display, previous_main)) {
    kLog.warn(
        "virtual monitor: the new display could not be placed after the others; the menu bar and some windows may have "
        "moved");
  }
  if (!wait_for_display_enumerated(display_source(display))) {
    kLog.warn("virtual monitor: the new display never became capturable; removing it");
    return never_capturable;
  }
  return std::nullopt;
}

bool VirtualMonitors::wait_for_display_enumerated(const std::string& source) {
  const Instant deadline = std::chrono::steady_clock::now() + kEnumerationLimit;
  while (std::ranges::count(capture_.list_sources(), source, &protocol::MediaSource::id) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kEnumerationPause);
  }
  return true;
}

bool VirtualMonitors::destroy_virtual_monitor(const std::string& client_id) {
  const auto removed = monitors_.lock()->extract(client_id);
  if (!removed) return false;
  release_virtual_display(removed.mapped().display);
  kLog.info("virtual monitor destroyed for a client");
  notify_virtual_monitors_changed();
  return true;
}

void VirtualMonitors::destroy_all_virtual_monitors() {
  const auto removed = monitors_.exchange({});
  if (removed.empty()) return;
  for (const auto& [client_id, monitor] : removed) release_virtual_display(monitor.display);
  kLog.info("destroyed all virtual monitors count={}", removed.size());
  notify_virtual_monitors_changed();
}

void VirtualMonitors::release_virtual_display(DisplayNumber display) {
  virtual_displays_.destroy(display);
  managed_displays_.lock()->extract(display);
}

std::optional<VirtualMonitorInfo> VirtualMonitors::virtual_monitor_for_client(const std::string& client_id) const {
  const auto monitors = monitors_.lock();
  const auto found = monitors->find(client_id);
  return found == monitors->end() ? std::nullopt : std::optional(found->second);
}

std::vector<VirtualMonitorInfo> VirtualMonitors::active_virtual_monitors() const {
  std::vector<VirtualMonitorInfo> all;
  for (auto& [client_id, monitor] : monitors_.copy()) all.push_back(std::move(monitor));
  return all;
}

bool VirtualMonitors::is_managed_virtual_display(std::string_view source) const {
  const auto display = display_number(source);
  return display && managed_displays_.lock()->contains(*display);
}

VirtualMonitorControlState VirtualMonitors::control_state() {
  return {.supported = is_capable(), .enabled = hub_.switches().is_virtual_monitor_enabled(), .active = active()};
}

void VirtualMonitors::notify_virtual_monitors_changed() {
  hub_.events().emit("virtual-monitor:changed", control_state());
  hub_.channels().virtual_monitors_changed.send();
  hub_.channels().sources_changed.send();
}

bool VirtualMonitors::is_capable() { return virtual_displays_.is_supported(); }

std::optional<hub::AgentVirtualMonitorPreview> VirtualMonitors::preview(hub::MonitorSize size) {
  return normalize({size.width, size.height}).transform([](const NormalizedRequest& request) {
    return hub::AgentVirtualMonitorPreview{request.modes.front().width, request.modes.front().height};
  });
}

Result<std::string> VirtualMonitors::create_for(const std::string& client_id, const std::string& name,
                                                hub::MonitorSize size) {
  const auto monitor = create_virtual_monitor(client_id, name, {size.width, size.height});
  if (!monitor) return fail("{}", describe(monitor.error()));
  return monitor->source_id;
}

void VirtualMonitors::destroy_for(const std::string& client_id) { destroy_virtual_monitor(client_id); }

std::vector<hub::ActiveMonitor> VirtualMonitors::active() {
  const auto monitors = active_virtual_monitors();
  return {monitors.begin(), monitors.end()};
}

void VirtualMonitors::switch_changed(bool enabled) {
  if (!enabled) destroy_all_virtual_monitors();
  notify_virtual_monitors_changed();
}

}  // namespace velnor::capture
