#include "server/features/input.hpp"

#include "capture/sources.hpp"
#include "hub/directory.hpp"
#include "input/foreground.hpp"
#include "server/log.hpp"

namespace velnor::server {
namespace {

namespace client = protocol::client;
using protocol::Resource;

void log_rejection(std::string_view source_id, input::ForegroundError error) {
  kServerLog.debug("bring-to-front {} rejected: {}", source_id, name_of(error));
}

}  // namespace

InputFeature::InputFeature(Session& session, input::InputServices& services) : session_(session), services_(services) {
  on_pointer<client::PointerDown>();
  on_pointer<client::PointerMove>();
  on_pointer<client::PointerUp>();
  session.on<client::Scroll>([this](client::Scroll scroll) {
    if (may_inject() && session_.viewed()) sink_->scroll(*session_.viewed(), std::move(scroll));
  });
  session.on<client::Zoom>([this](client::Zoom zoom) {
    if (may_inject() && session_.viewed()) sink_->zoom(*session_.viewed(), zoom);
  });
  session.on<client::Key>([this](client::Key key) {
    if (may_inject()) sink_->key(std::move(key), session_.viewed());
  });
  session.on<client::Text>([this](client::Text message) {
    if (may_inject()) sink_->text(std::move(message.text), session_.viewed());
  });
  session.on<client::BringToFront>(
      [this](client::BringToFront request) { bring_to_front(std::move(request.source_id)); });
}

template <class Message>
void InputFeature::on_pointer() {
  session_.on<Message>([this](Message message) {
    if (may_inject() && session_.viewed()) sink_->pointer(*session_.viewed(), std::move(message.sample));
  });
}

Task<> InputFeature::admitted() {
  sink_ = services_.make_input_sink();
  co_return;
}

/// The sample that would end a drag can no longer reach the source on which it began.
Task<> InputFeature::view_changed() {
  if (sink_) sink_->release_all();
  co_return;
}

Task<> InputFeature::parked() {
  if (sink_) sink_->release_all();
  co_return;
}

Task<> InputFeature::switch_changed(Resource resource) {
  if (resource == Resource::input) stop_unless_permitted();
  co_return;
}

Task<> InputFeature::permissions_changed() {
  stop_unless_permitted();
  co_return;
}

Task<> InputFeature::release(std::string client_id, bool) {
  if (sink_ && session_.hub().directory().is_session_principal_revoked(client_id)) sink_->discard_pending();
  // A sink waits for its thread as it goes, which the session must not.
  session_.host().runtime.post_blocking([sink = std::move(sink_)]() mutable { sink.reset(); });
  co_return;
}

bool InputFeature::may_inject() {
  if (sink_ && session_.permits_about(Resource::input)) return true;
  stop_unless_permitted();
  return false;
}

void InputFeature::stop_unless_permitted() {
  if (!sink_ || session_.permits_quiet(Resource::input)) return;
  sink_->discard_pending();
  sink_->release_all();
}

void InputFeature::bring_to_front(std::string source_id) {
  using enum input::ForegroundError;
  if (!session_.ask_permission(Resource::foreground)) return log_rejection(source_id, disabled);
  const Host& host = session_.host();
  host.runtime.post_blocking(
      [&sources = host.sources, geometry = host.geometry, source_id, target = session_.viewed()] {
        if (!sources.is_source_shared(source_id)) return log_rejection(source_id, not_shared_window);
        if (const auto done = input::bring_to_front(geometry, source_id, target); !done)
          log_rejection(source_id, done.error());
      });
}

}  // namespace velnor::server
