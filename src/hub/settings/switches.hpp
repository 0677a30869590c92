#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "protocol/vocabulary.hpp"

namespace velnor::hub {

class SettingsTable;
struct Context;

/// The switches that turn a resource off for everyone, and two terminal options. On a new host every switch is off.
class HostSwitches {
 public:
  using Resource = protocol::Resource;

  HostSwitches(Context& context, SettingsTable& table) : context_(context), table_(table) {}

  /// Always on for a resource that has no switch; off when the store can't be read.
  bool host_switch(Resource resource) const;

  bool is_input_enabled() const { return host_switch(Resource::input); }
  bool is_terminal_enabled() const { return host_switch(Resource::terminal); }
  bool is_drawing_enabled() const { return host_switch(Resource::drawing); }
  bool is_foreground_enabled() const { return host_switch(Resource::foreground); }
  bool is_camera_enabled() const { return host_switch(Resource::camera); }
  bool is_audio_enabled() const { return host_switch(Resource::audio); }
  bool is_virtual_monitor_enabled() const { return host_switch(Resource::virtual_monitor); }

  Result<> set_input_enabled(bool on);
  /// Off closes every terminal.
  Result<> set_terminal_enabled(bool on);
  Result<> set_drawing_enabled(bool on);
  Result<> set_foreground_enabled(bool on);
  Result<> set_camera_enabled(bool on);
  Result<> set_audio_enabled(bool on);
  /// Off destroys every virtual monitor.
  Result<> set_virtual_monitor_enabled(bool on);

  /// Whether shells open inside tmux. On by default.
  bool is_terminal_tmux_enabled() const;
  Result<> set_terminal_tmux_enabled(bool on);
  /// The local application that joins a tmux session.
  std::optional<std::string> terminal_join_app() const;
  Result<> set_terminal_join_app(const std::optional<std::string>& app);

 private:
  Context& context_;
  SettingsTable& table_;
};

}  // namespace velnor::hub
