#include "server/features/viewing.hpp"

#include "capture/source_id.hpp"
#include "capture/sources.hpp"
#include "hub/channels.hpp"
#include "hub/settings/settings.hpp"
#include "server/log.hpp"

namespace velnor::server {

using namespace protocol::client;
using protocol::SourceErrorReason;

Viewing::Viewing(SessionActor& session) : session_(session) {
  session.on<ListSources>([this](ListSources) { return session_.send_sources(); });
  session.on<SelectSource>([this](SelectSource request) { return select(std::move(request.source_id)); });
  session.on<SetSavedAreas>([this](SetSavedAreas request) { return store_areas(std::move(request)); });

  const hub::Channels& channels = session.hub().channels();
  constexpr auto kLane = Inbox::Lane::host_state;
  session.on_withdrawal(channels.sources_changed, [this] { return check_still_shared(); });
  session.watch_in(kLane, channels.saved_areas_changed, [this](const std::optional<std::string>& source_id) {
    if (session_.viewed() && (!source_id || source_id == session_.viewed())) send_areas();
  });
  session.watch_in(kLane, channels.sources_changed, [this]() -> Task<> {
    co_await check_still_shared();
    co_await session_.send_sources();
  });
  session.watch_in(kLane, channels.displays_changed, [this] { return follow_displays(); });
}

bool Viewing::is_allowed(const std::string& source_id) const {
  return session_.host().sources.is_source_allowed_for_client(session_.client_id(), source_id);
}

Task<> Viewing::select(std::optional<std::string> source_id) {
  co_await session_.stop_viewing();
  if (!source_id) co_return co_await session_.media().ensure_lobby_peer();

  if (const auto started = co_await start(*source_id); !started) {
    co_await session_.media().ensure_lobby_peer();
    co_return session_.send(protocol::host::SourceError{started.error(), source_id});
  }
  co_await session_.set_viewed(std::move(source_id));
  send_areas();
}

Task<Result<void, SourceErrorReason>> Viewing::start(std::string source_id) {
  if (!is_allowed(source_id)) co_return std::unexpected(SourceErrorReason::unavailable);
  co_await session_.tell(&Feature::selecting, source_id);
  const auto started = co_await session_.media().start(source_id);
  if (!started) {
    kServerLog.debug("select-source {} failed: {}", source_id, log_name(started.error()));
    co_await session_.tell(&Feature::select_failed);
  }
  co_return started;
}

Task<> Viewing::check_still_shared() {
  if (session_.viewed() && !is_allowed(*session_.viewed()))
    co_await session_.lose_source(SourceErrorReason::unavailable);
}

Task<> Viewing::follow_displays() {
  if (const auto& viewed = session_.viewed(); viewed && capture::is_display_source(*viewed)) {
    if (co_await session_.offload([&] { return session_.host().geometry.display_rect(*viewed); })) {
      co_await session_.media().rebuild_media_peer();
    } else {
      co_await session_.lose_source(SourceErrorReason::unavailable);
    }
  }
  co_await session_.send_sources();
}

Task<> Viewing::store_areas(SetSavedAreas request) {
  if (!session_.viewed()) co_return;
  const auto stored = co_await session_.offload(
      [&] { return session_.hub().settings().set_saved_areas(request.source_id, request.areas); });
  kServerLog.warn_if_failed(stored, "storing saved areas");
}

void Viewing::send_areas() {
  session_.send(
      protocol::host::SavedAreas{*session_.viewed(), session_.hub().settings().saved_areas(*session_.viewed())});
}

}  // namespace velnor::server
