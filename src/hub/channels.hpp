#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/broadcast.hpp"
#include "base/rect.hpp"
#include "protocol/vocabulary.hpp"

namespace velnor::hub {

/// The text field that has the keyboard focus, if one has.
struct FocusInfo {
  bool focused = false;
  /// In screen points.
  std::optional<Rect> frame = {};
  std::optional<int> pid = {};

  bool operator==(const FocusInfo&) const = default;
};

/// The operator answered a prompt of this client.
struct PermissionAnswer {
  std::string client_id;
  protocol::Resource resource{};
  bool allowed = false;

  bool operator==(const PermissionAnswer&) const = default;
};

/// A window moved by this many points.
struct WindowShift {
  std::uint32_t window_id = 0;
  double dx = 0;
  double dy = 0;

  bool operator==(const WindowShift&) const = default;
};

/// How changes reach the sessions and other long-running tasks. A bare notice means "read the state again".
struct Channels {
  Broadcast<> sources_changed;
  Broadcast<> displays_changed;
  /// The source id of a tracked window.
  Broadcast<std::string> window_moved;
  Broadcast<> windows_changed;
  Broadcast<std::vector<WindowShift>> layout_shifts;
  Broadcast<> input_changed;
  Broadcast<> terminals_changed;
  Broadcast<> drawing_changed;
  Broadcast<> foreground_changed;
  Broadcast<> camera_changed;
  Broadcast<> audio_changed;
  Broadcast<> experiments_changed;
  Broadcast<> virtual_monitors_changed;
  /// A recording started, stopped, paused, resumed or changed its speed.
  Broadcast<> recording_changed;
  Broadcast<> quality_changed;
  Broadcast<> shortcuts_changed;
  Broadcast<> interfaces_changed;
  Broadcast<> principal_revoked;
  Broadcast<FocusInfo> focus;
  Broadcast<> broker_changed;
  Broadcast<> permissions_changed;
  Broadcast<PermissionAnswer> permission_answers;
  /// The source id whose saved areas changed.
  Broadcast<std::string> saved_areas_changed;
};

}  // namespace velnor::hub
