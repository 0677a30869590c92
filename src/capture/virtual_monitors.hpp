#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/guarded.hpp"
#include "capture/backend.hpp"
#include "capture/virtual_monitor/placement.hpp"
#include "capture/virtual_monitor/request.hpp"
#include "hub/hub.hpp"
#include "hub/ports.hpp"

namespace velnor::capture {

enum class VirtualMonitorError {
  unsupported,
  disabled,
  invalid_size,
  no_slot,
  system_refused,
  never_capturable,
  still_mirrored
};

std::string_view describe(VirtualMonitorError error);

struct VirtualMonitorInfo : hub::ActiveMonitor {
  platform::DisplayNumber display = 0;
  PixelSize pixels;
};

/// What the operator is shown.
struct VirtualMonitorControlState {
  bool supported = false;
  bool enabled = false;
  std::vector<hub::ActiveMonitor> active;
  JSON_FIELDS(supported, enabled, active)
};

/// The extra displays that clients use as a second screen: one for each client, and four in all. Any thread may call.
class VirtualMonitors final : private hub::VirtualMonitorControl {
 public:
  VirtualMonitors(hub::Hub hub, CaptureBackend& capture, platform::Displays& displays,
                  platform::VirtualDisplays& virtual_displays);
  /// Destroys them all.
  ~VirtualMonitors() override;

  /// Checks the client's permission, which may raise a prompt. A client that has a monitor gets the same one again.
  /// Blocks, at worst for some seconds.
  Result<VirtualMonitorInfo, VirtualMonitorError> create_virtual_monitor(const std::string& client_id,
                                                                         const std::string& client_name,
                                                                         const VirtualMonitorRequest& request);
  /// Whether the client had one.
  bool destroy_virtual_monitor(const std::string& client_id);
  void destroy_all_virtual_monitors();

  std::optional<VirtualMonitorInfo> virtual_monitor_for_client(const std::string& client_id) const;
  /// Ordered by client id.
  std::vector<VirtualMonitorInfo> active_virtual_monitors() const;
  /// Also true of a display that is still being set up, or already being removed.
  bool is_managed_virtual_display(std::string_view source) const;
  VirtualMonitorControlState control_state();

 private:
  Result<platform::DisplayNumber, VirtualMonitorError> bring_up(const platform::VirtualDisplaySpec& spec);
  std::optional<VirtualMonitorError> settle(platform::DisplayNumber display,
                                            std::optional<platform::DisplayNumber> previous_main);
  bool wait_for_display_enumerated(const std::string& source);
  void release_virtual_display(platform::DisplayNumber display);
  void notify_virtual_monitors_changed();

  bool is_capable() override;
  std::optional<hub::AgentVirtualMonitorPreview> preview(hub::MonitorSize size) override;
  Result<std::string> create_for(const std::string& client_id, const std::string& name, hub::MonitorSize size) override;
  void destroy_for(const std::string& client_id) override;
  std::vector<hub::ActiveMonitor> active() override;
  void switch_changed(bool enabled) override;

  hub::Hub hub_;
  CaptureBackend& capture_;
  platform::VirtualDisplays& virtual_displays_;
  Placement placement_;
  /// One at a time: two new displays would keep overtaking each other, as each belongs after all the others.
  std::mutex creating_;
  Guarded<std::map<std::string, VirtualMonitorInfo>> monitors_;
  /// The system may give a number out again before its last holder has been struck off.
  Guarded<std::multiset<platform::DisplayNumber>> managed_displays_;
  Subscription serving_hub_;
};

}  // namespace velnor::capture
