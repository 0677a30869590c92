#include "server/session.hpp"

#include "capture/sources.hpp"
#include "hub/permissions/permissions.hpp"
#include "hub/settings/settings.hpp"
#include "server/feature.hpp"
#include "server/session/guards.hpp"
#include "server/state_messages.hpp"

namespace velnor::server {
namespace {

constexpr Duration kCongestionPoll = 50ms;

/// What a session has until a feature attaches a peer's owner.
class NoMedia final : public Media {
 public:
  explicit NoMedia(const hub::Settings& settings) : settings_(settings) {}

  Task<Result<void, protocol::SourceErrorReason>> start(std::string) override { co_return std::in_place; }
  Task<> stop() override { co_return; }
  Task<> ensure_lobby_peer() override { co_return; }
  Task<> rebuild_media_peer() override { co_return; }

  std::optional<std::uint32_t> epoch() const override { return std::nullopt; }
  std::optional<std::string> local_fingerprint() const override { return std::nullopt; }
  protocol::host::QualityState quality_state() const override {
    const auto preset = settings_.quality_preset();
    return {preset, protocol::tier_of(preset), preset == protocol::QualityPreset::adaptive};
  }

  bool dispatch(const protocol::HostMessage&, protocol::Channel, bool) override { return false; }
  std::size_t buffered_amount(protocol::Channel) const override { return 0; }

 private:
  const hub::Settings& settings_;
};

}  // namespace

Session::Session(const Host& host, Route route, std::unique_ptr<Transport> transport)
    : host_(host),
      route_(std::move(route)),
      output_(std::move(transport), is_relay()),
      congestion_poll_(hub().clock(), kCongestionPoll, inbox_.waker()),
      no_media_(std::make_unique<NoMedia>(hub().settings())),
      media_(no_media_.get()) {
  inbox_.add(Inbox::Lane::features, [this] { return take_cleared(); });
}

Session::~Session() = default;

bool Session::permits_quiet(Resource resource) const {
  return client_id_ && hub().permissions().permits_quiet(*client_id_, resource);
}

bool Session::permits_about(Resource resource, std::optional<std::string> detail) const {
  return client_id_ && hub().permissions().permits_about(*client_id_, resource, std::move(detail));
}

bool Session::ask_permission(Resource resource) const {
  return client_id_ && hub().permissions().ask_permission(*client_id_, resource);
}

void Session::send(const protocol::HostMessage& message, Channel channel) {
  output_.send_host(*media_, message, channel);
}

Task<> Session::send_sources() {
  send(protocol::host::Sources{co_await offload([this] { return host_.sources.sources_for_client(client_id_); })});
}

void Session::send_state(Resource resource) {
  if (!client_id_) return;
  if (const auto message = resource_state_message(hub(), *client_id_, resource)) send(*message);
}

Task<> Session::lose_source(protocol::SourceErrorReason reason) {
  const protocol::host::SourceError error{reason, viewed_};
  co_await stop_viewing();
  co_await media_->ensure_lobby_peer();
  send(error);
}

Task<> Session::dispatch(protocol::ClientMessage message) {
  if (!client_id_ && !acts_before_auth(message, is_relay())) co_return;
  const std::string* const source = guarded_source(message);
  if (source && !host_.sources.is_source_allowed_for_client(client_id_, *source)) co_return;
  if (Handler& handler = handlers_[message.index()]) co_await handler(std::move(message));
}

Task<> Session::set_viewed(std::optional<std::string> source_id) {
  if (source_id == viewed_) co_return;
  viewed_ = std::move(source_id);
  if (connection_) connection_->set_viewed_display(viewed_);
  co_await tell(&Feature::view_changed);
}

Task<> Session::stop_viewing() {
  co_await media_->stop();
  co_await set_viewed(std::nullopt);
}

std::optional<Task<>> Session::take_cleared() {
  const auto cleared = std::ranges::find_if(held_back_, [this](const auto& held) { return !congested(held.first); });
  if (cleared == held_back_.end()) {
    congestion_poll_.set_running(!held_back_.empty());
    congestion_poll_.take_tick();  // Sets the timer for the next look.
    return std::nullopt;
  }
  Task<> turn = std::move(cleared->second);
  held_back_.erase(cleared);
  return turn;
}

}  // namespace velnor::server
