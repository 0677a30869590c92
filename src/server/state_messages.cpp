#include "server/state_messages.hpp"

#include "hub/permissions/capabilities.hpp"
#include "hub/permissions/permissions.hpp"
#include "hub/ports.hpp"
#include "hub/settings/settings.hpp"
#include "hub/settings/switches.hpp"

namespace velnor::server {
namespace {

using protocol::Resource;
using namespace protocol::host;

std::optional<std::string> virtual_monitor_of(const hub::Hub& hub, const std::string& client_id) {
  for (const auto& monitor : hub.ports().virtual_monitors.list(&hub::VirtualMonitorControl::active)) {
    if (monitor.client_id == client_id) return monitor.source_id;
  }
  return std::nullopt;
}

}  // namespace

SwitchState permission_flags(const hub::Hub& hub, const std::string& client_id, Resource resource) {
  if (const auto obstacle = hub.capabilities().os_capability(resource)) {
    return hub.switches().host_switch(resource) ? SwitchState{.unavailable = std::string(*obstacle)} : SwitchState{};
  }
  const auto configured = hub.permissions().resolve_configured(client_id, resource);
  return {.enabled = hub::is_obtainable(configured),
          .ask = configured == hub::EffectivePermission::ask && !hub.permissions().permits_quiet(client_id, resource)};
}

std::optional<protocol::HostMessage> resource_state_message(const hub::Hub& hub, const std::string& client_id,
                                                            Resource resource) {
  const SwitchState flags = permission_flags(hub, client_id, resource);
  switch (resource) {
    case Resource::input: return InputState{flags};
    case Resource::drawing: return DrawingState{flags};
    case Resource::foreground: return ForegroundState{flags};
    case Resource::camera: return CameraState{flags};
    case Resource::audio: return AudioState{flags};
    case Resource::terminal: return TerminalState{flags.enabled, flags.ask, flags.unavailable};
    case Resource::virtual_monitor:
      return VirtualMonitorState{flags.enabled, virtual_monitor_of(hub, client_id), flags.unavailable};
    case Resource::connect:
    case Resource::record_camera:
    case Resource::record_audio: break;
  }
  return std::nullopt;
}

AxState ax_state_message(const hub::Hub& hub, const std::string& client_id) {
  return {hub.settings().is_accessibility_tree_enabled() &&
          hub.permissions().permits_quiet(client_id, Resource::input)};
}

std::optional<protocol::FocusRect> focus_rect_for(const SourcePlace& source, const hub::FocusInfo& field) {
  if (!field.frame || !source.rect || source.rect->empty()) return std::nullopt;
  const Rect& whole = *source.rect;
  const Rect& frame = *field.frame;
  const protocol::FocusRect rect{(frame.x - whole.x) / whole.width, (frame.y - whole.y) / whole.height,
                                 frame.width / whole.width, frame.height / whole.height};
  const bool overlaps = rect.x + rect.w > 0 && rect.y + rect.h > 0 && rect.x < 1 && rect.y < 1;
  return overlaps ? std::optional(rect) : std::nullopt;
}

bool focus_on_viewed_source(const SourcePlace& source, const hub::FocusInfo& field) {
  if (source.pid && field.pid && source.pid != field.pid) return false;
  return !field.frame || focus_rect_for(source, field);
}

InputFocus input_focus_message(const capture::Geometry& geometry, const std::optional<std::string>& viewed,
                               const hub::FocusInfo& field) {
  if (!viewed) return {};
  const SourcePlace source{geometry.source_rect(*viewed), geometry.window_pid(*viewed)};
  return {field.focused && focus_on_viewed_source(source, field), focus_rect_for(source, field)};
}

protocol::host::RecordingState recording_state_message(const hub::Hub& hub) {
  const hub::Port<hub::RecordingControl>& recording = hub.ports().recording;
  const auto timelapse = recording.call(&hub::RecordingControl::timelapse).value_or(std::nullopt);
  const auto status = recording.call(&hub::RecordingControl::recording_status).value_or(std::nullopt);
  if (!status) return {.status = protocol::RecordingPhase::idle, .timelapse = timelapse};
  return {.status = status->paused ? protocol::RecordingPhase::paused : protocol::RecordingPhase::recording,
          .source_id = status->source_id,
          .started_at = status->started_at,
          .duration_secs = status->duration_secs,
          .bytes = status->bytes,
          .timelapse = timelapse,
          .region = status->crop};
}

}  // namespace velnor::server
