#include "drawing/overlay_sink.hpp"

#include "drawing/overlays.hpp"

namespace velnor::drawing {

void OverlaySink::show(const std::string& source) {
  if (source_ == source) return;
  source_ = source;
  if (overlays_) overlays_->sync_overlays();
}

void OverlaySink::hide() {
  if (!source_) return;
  source_.reset();
  if (overlays_) overlays_->sync_overlays();
}

void OverlaySink::send(std::string_view event, const json::Raw& payload) const {
  if (!overlays_ || !source_) return;
  overlays_->note_pen(*source_);
  overlays_->send_to_overlay(*source_, event, payload);
}

void OverlaySink::sync(const protocol::client::DrawProvisional& message) const {
  send("overlay:provisional", json::to_raw(message.frame));
}

void OverlaySink::sync(const protocol::client::DrawTransform& message) const {
  send("overlay:transform", json::to_raw(message.frame));
}

void OverlaySink::sync(const protocol::client::DrawCursor& message) const {
  send("overlay:cursor",
       json::to_raw(CursorPayload{message.x, message.y, message.kind, message.down, message.color, message.pressure}));
}

}  // namespace velnor::drawing
