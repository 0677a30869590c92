#pragma once

#include "capture/geometry.hpp"
#include "hub/channels.hpp"
#include "hub/hub.hpp"
#include "protocol/host_messages.hpp"

/// The messages by which a client mirrors the host's state. None of them prompts the operator.
namespace velnor::server {

/// Why a resource is unavailable is told only while the operator has it switched on.
protocol::host::SwitchState permission_flags(const hub::Hub& hub, const std::string& client_id,
                                             protocol::Resource resource);

/// Empty for a resource whose state clients aren't told.
std::optional<protocol::HostMessage> resource_state_message(const hub::Hub& hub, const std::string& client_id,
                                                            protocol::Resource resource);

protocol::host::AxState ax_state_message(const hub::Hub& hub, const std::string& client_id);

/// Idle, with only the speed that recordings are set to, when nothing is recorded.
protocol::host::RecordingState recording_state_message(const hub::Hub& hub);

/// Where a source lies and, for a window, whose it is, as far as that is known.
struct SourcePlace {
  std::optional<Rect> rect;
  std::optional<int> pid;
};

/// The field's rectangle in fractions of the source, not clipped. Empty unless the two overlap.
std::optional<protocol::FocusRect> focus_rect_for(const SourcePlace& source, const hub::FocusInfo& field);

/// A field whose frame is unknown is taken to be on the source, unless it is another application's.
bool focus_on_viewed_source(const SourcePlace& source, const hub::FocusInfo& field);

/// Asks the window system, so it blocks.
protocol::host::InputFocus input_focus_message(const capture::Geometry& geometry,
                                               const std::optional<std::string>& viewed, const hub::FocusInfo& field);

}  // namespace velnor::server
