#include "server/session/output.hpp"

#include "server/log.hpp"

namespace velnor::server {
namespace {

constexpr std::size_t kMaxBacklogBytes = 16 << 20;

}  // namespace

void Output::send_signal(const protocol::HostMessage& message) {
  if (has_room(transport_->backlog())) failed_ = !transport_->send(protocol::write_host_message(message));
}

void Output::send_host(Media& media, const protocol::HostMessage& message, protocol::Channel channel) {
  if (!has_room(media.buffered_amount(channel)) || media.dispatch(message, channel, is_relay_)) return;
  if (is_relay_) {
    kServerLog.debug("dropping host message: no data channel on the broker path");
  } else {
    send_signal(message);
  }
}

bool Output::congested(const Media& media, protocol::Channel channel) const {
  return media.buffered_amount(channel) >= kCongestedBytes || (!is_relay_ && transport_->backlog() >= kCongestedBytes);
}

bool Output::has_room(std::size_t backlog) {
  if (!failed_ && backlog >= kMaxBacklogBytes) {
    kServerLog.debug("closing session: the client is not reading");
    failed_ = true;
  }
  return !failed_;
}

}  // namespace velnor::server
