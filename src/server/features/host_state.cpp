#include "server/features/host_state.hpp"

#include "hub/focus.hpp"
#include "hub/settings/relay.hpp"
#include "hub/settings/settings.hpp"
#include "server/state_messages.hpp"

namespace velnor::server {
namespace {

using protocol::Resource;

/// Without a `field`, the one that the hub saw last.
Task<> send_focus(Session& session, std::optional<hub::FocusInfo> field) {
  if (!field) field = session.hub().focus().focused_field();
  session.send(
      co_await session.offload([&] { return input_focus_message(session.host().geometry, session.viewed(), *field); }));
}

void send_ax_state(Session& session) { session.send(ax_state_message(session.hub(), *session.client_id())); }

void send_keymap(Session& session) { session.send(protocol::host::KeymapState{session.hub().settings().shortcuts()}); }

void send_states_after_input(Session& session) {
  for (const Resource resource : {Resource::drawing, Resource::foreground, Resource::camera, Resource::audio}) {
    session.send_state(resource);
  }
  send_ax_state(session);
  session.send_state(Resource::virtual_monitor);
  session.send_state(Resource::terminal);
}

}  // namespace

Task<> send_state_burst(SessionActor& session) {
  co_await session.send_sources();
  session.send_state(Resource::input);
  co_await send_focus(session, std::nullopt);
  send_states_after_input(session);
  session.send(session.media().quality_state());
  session.send(recording_state_message(session.hub()));
  send_keymap(session);
  if (session.is_relay()) {
    const auto [token, expiry] = session.hub().relay().mint_broker_connect_token();
    session.send(protocol::host::BrokerToken{token, expiry});
  }
}

HostState::HostState(SessionActor& session) : session_(session) {
  const hub::Channels& channels = session.hub().channels();
  watch_switch(channels.terminals_changed, Resource::terminal);
  watch_switch(channels.input_changed, Resource::input);
  watch(channels.focus, [this](std::optional<hub::FocusInfo> field) { return send_focus(session_, field); });
  watch_switch(channels.drawing_changed, Resource::drawing);
  watch(channels.shortcuts_changed, [this] { send_keymap(session_); });
  watch_switch(channels.foreground_changed, Resource::foreground);
  watch_switch(channels.camera_changed, Resource::camera);
  watch_switch(channels.audio_changed, Resource::audio);
  watch(channels.experiments_changed, [this] { send_ax_state(session_); });
  watch(channels.permission_answers, [this](const std::optional<hub::PermissionAnswer>& answer) {
    if (!answer || answer->client_id != session_.client_id()) return;
    session_.send(protocol::host::PermissionResult{answer->resource, answer->allowed});
  });
  watch(channels.permissions_changed, [this] { return mirror_permissions(); });
  watch_switch(channels.virtual_monitors_changed, Resource::virtual_monitor);
}

void HostState::watch_switch(const Broadcast<>& channel, Resource resource) {
  watch(channel, [this, resource] { return mirror_switch(resource); });
}

/// A feature first lets go of what the switch took away, and the state then says so. The terminal's state goes before
/// the list of detached shells that the feature sends, which is read against it.
Task<> HostState::mirror_switch(Resource resource) {
  const bool state_first = resource == Resource::terminal;
  if (state_first) session_.send_state(resource);
  co_await session_.tell(&Feature::switch_changed, resource);
  if (!state_first) session_.send_state(resource);
}

Task<> HostState::mirror_permissions() {
  co_await session_.tell(&Feature::permissions_changed);
  session_.send_state(Resource::input);
  send_states_after_input(session_);
}

}  // namespace velnor::server
