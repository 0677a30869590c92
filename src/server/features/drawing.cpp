#include "server/features/drawing.hpp"

#include "capture/sources.hpp"

namespace velnor::server {

namespace client = protocol::client;
using protocol::Channel;
using protocol::Resource;

DrawingFeature::DrawingFeature(Session& session, drawing::DrawLogs& logs, drawing::Overlays& overlays)
    : session_(session), logs_(logs), overlays_(overlays), sink_(&overlays) {
  session.on<client::DrawOps>([this](client::DrawOps message) {
    if (may_draw()) logs_.commit_draw_ops(*session_.viewed(), message.ops);
  });
  session.on<client::DrawProvisional>([this](client::DrawProvisional message) {
    if (may_draw()) sink_.sync(message);
  });
  session.on<client::DrawTransform>([this](client::DrawTransform message) {
    if (may_draw()) sink_.sync(message);
  });
  session.on<client::DrawCursor>([this](client::DrawCursor message) {
    if (may_draw()) sink_.sync(message);
  });
  // The session has checked that the client may see the source.
  session.on<client::DrawSync>([this](client::DrawSync request) {
    send_ops(logs_.draw_sync_for(request.source, request.epoch, request.have), request.source);
  });
  session.watch(logs.host_draw(), [this](std::optional<drawing::HostDraw> draw) { forward(std::move(draw)); });
}

bool DrawingFeature::may_draw() {
  // The permission first: the question may be put even when there is nothing to draw on.
  if (!session_.permits_about(Resource::drawing) || !session_.viewed()) return false;
  session_.host().sources.set_annotated_source(*session_.viewed());
  sink_.show(*session_.viewed());
  return true;
}

void DrawingFeature::forward(std::optional<drawing::HostDraw> draw) {
  const auto& viewed = session_.viewed();
  // Every viewer of the source gets its ink, whether it may draw or not: the picture leaves the overlays out, so this
  // is the only way a viewer sees what is drawn on the screen it watches.
  if (!viewed) return;
  if (!draw) return send_ops(logs_.draw_sync_for(*viewed, std::nullopt, 0), *viewed);  // Lost some: all again.
  if (draw->source != *viewed) return;
  const bool ops = std::holds_alternative<protocol::host::DrawOps>(draw->message);
  session_.send(draw->message, ops ? Channel::sync : Channel::input);
}

void DrawingFeature::send_ops(const drawing::DrawSyncReply& reply, const std::string& source) {
  session_.send(protocol::host::DrawOps{source, reply.epoch, reply.base, json::Value(reply.ops)}, Channel::sync);
}

Task<> DrawingFeature::view_changed() {
  if (session_.viewed()) {
    overlays_.sync_overlays();
  } else {
    sink_.hide();
  }
  co_return;
}

/// So that the overlay's window is known to be left out before the first frame of the source is grabbed.
Task<> DrawingFeature::selecting(std::string source_id) {
  co_await session_.offload([&] { overlays_.ensure_shown_blocking(source_id); });
}

Task<> DrawingFeature::select_failed() {
  overlays_.sync_overlays();
  co_return;
}

void DrawingFeature::hide_unless_permitted() {
  if (!session_.permits_quiet(Resource::drawing)) sink_.hide();
}

Task<> DrawingFeature::switch_changed(Resource resource) {
  if (resource == Resource::drawing) hide_unless_permitted();
  co_return;
}

Task<> DrawingFeature::permissions_changed() {
  hide_unless_permitted();
  co_return;
}

Task<> DrawingFeature::release(std::string, bool) {
  sink_.hide();
  overlays_.sync_drawing_mirrors();
  co_return;
}

}  // namespace velnor::server
