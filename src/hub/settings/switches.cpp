#include "hub/settings/switches.hpp"

#include "hub/context.hpp"
#include "hub/settings/table.hpp"

namespace velnor::hub {
namespace {

using protocol::Resource;

constexpr std::string_view kTmuxKey = "terminal_tmux";
constexpr std::string_view kJoinAppKey = "terminal_join_app";

/// Empty for a resource that can't be switched off.
constexpr std::string_view key_of(Resource resource) {
  switch (resource) {
    case Resource::input: return "input_enabled";
    case Resource::terminal: return "terminal_enabled";
    case Resource::drawing: return "drawing_enabled";
    case Resource::foreground: return "foreground_enabled";
    case Resource::camera: return "camera_enabled";
    case Resource::audio: return "audio_enabled";
    case Resource::virtual_monitor: return "virtual_monitor_enabled";
    case Resource::connect:
    case Resource::record_camera:
    case Resource::record_audio: return {};
  }
  std::unreachable();
}

void announce(Context& context, Broadcast<>& channel, std::string_view event, bool on) {
  channel.send();
  context.events.emit(event, SwitchChanged{on});
}

}  // namespace

bool HostSwitches::host_switch(Resource resource) const {
  const std::string_view key = key_of(resource);
  return key.empty() || table_.flag(key);
}

Result<> HostSwitches::set_input_enabled(bool on) {
  TRY(table_.set_flag(key_of(Resource::input), on));
  announce(context_, context_.channels.input_changed, "input:changed", on);
  return {};
}

Result<> HostSwitches::set_terminal_enabled(bool on) {
  TRY(table_.set_flag(key_of(Resource::terminal), on));
  context_.ports.terminals.call(on ? &TerminalControl::forget_tmux : &TerminalControl::close_all_terminals);
  announce(context_, context_.channels.terminals_changed, "terminal:changed", on);
  return {};
}

Result<> HostSwitches::set_drawing_enabled(bool on) {
  TRY(table_.set_flag(key_of(Resource::drawing), on));
  announce(context_, context_.channels.drawing_changed, "drawing:changed", on);
  return {};
}

Result<> HostSwitches::set_foreground_enabled(bool on) {
  TRY(table_.set_flag(key_of(Resource::foreground), on));
  announce(context_, context_.channels.foreground_changed, "foreground:changed", on);
  return {};
}

Result<> HostSwitches::set_camera_enabled(bool on) {
  TRY(table_.set_flag(key_of(Resource::camera), on));
  announce(context_, context_.channels.camera_changed, "camera:changed", on);
  return {};
}

Result<> HostSwitches::set_audio_enabled(bool on) {
  TRY(table_.set_flag(key_of(Resource::audio), on));
  announce(context_, context_.channels.audio_changed, "audio:changed", on);
  return {};
}

Result<> HostSwitches::set_virtual_monitor_enabled(bool on) {
  TRY(table_.set_flag(key_of(Resource::virtual_monitor), on));
  context_.ports.virtual_monitors.call(&VirtualMonitorControl::switch_changed, on);
  return {};
}

bool HostSwitches::is_terminal_tmux_enabled() const { return table_.flag(kTmuxKey, true); }

Result<> HostSwitches::set_terminal_tmux_enabled(bool on) {
  TRY(table_.set_flag(kTmuxKey, on));
  if (on) context_.ports.terminals.call(&TerminalControl::forget_tmux);
  context_.events.emit("terminal:changed", SwitchChanged{is_terminal_enabled()});
  return {};
}

std::optional<std::string> HostSwitches::terminal_join_app() const { return table_.nonempty_text(kJoinAppKey); }

Result<> HostSwitches::set_terminal_join_app(const std::optional<std::string>& app) {
  TRY(table_.set_text(kJoinAppKey, app.value_or("")));
  context_.events.emit("terminal:changed", SwitchChanged{is_terminal_enabled()});
  return {};
}

}  // namespace velnor::hub
