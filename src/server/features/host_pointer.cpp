#include "server/features/host_pointer.hpp"

#include <algorithm>

#include "image/png.hpp"
#include "server/log.hpp"

namespace velnor::server {
namespace {

using platform::MouseEventKind;
using protocol::Channel;

constexpr Duration kTick = 16ms;

}  // namespace

HostPointerFeature::HostPointerFeature(Session& session, platform::Cursor& cursor, cursor::Registry& registry,
                                       input::MouseWatch& mouse, const drawing::DrawingState& drawing)
    : session_(session),
      cursor_(cursor),
      registry_(registry),
      mouse_(mouse),
      drawing_(drawing),
      ticker_(session.every(kTick, [this] {
        if (!following_) return;
        report_pointer(*following_);
        report_mouse(*following_);
      })) {}

Task<> HostPointerFeature::view_changed() {
  follow(session_.viewed());
  co_return;
}

Task<> HostPointerFeature::release(std::string, bool) {
  follow(std::nullopt);
  co_return;
}

void HostPointerFeature::follow(const std::optional<std::string>& source) {
  following_.reset();
  if (source) {
    following_.emplace(cursor::SourceCursor(*source, session_.host().geometry, cursor_, session_.hub().clock()),
                       cursor::ShapeWatch(cursor_, registry_), mouse_.subscribe());
  }
  ticker_.set_running(source.has_value());
}

void HostPointerFeature::report_pointer(Following& following) {
  const bool moved = following.source_cursor.poll();
  const bool reshaped = following.shape_watch.poll();
  const drawing::PointerKind kind = drawing_.pointer_kind();
  const bool rekinded = std::exchange(told_kind_, kind) != kind;
  if (!moved && !reshaped && !rekinded) return;

  protocol::host::HostPointer message{.kind = std::string(name_of(kind))};
  if (const auto& at = following.source_cursor.position()) message.at = {at->x, at->y};
  if (const auto& showing = following.shape_watch.showing()) {
    send_image_once(showing->cursor);
    message.cursor = showing->cursor;
    message.scale = showing->notable_scale();
  }
  session_.send(message, Channel::input);
}

void HostPointerFeature::report_mouse(Following& following) {
  while (const auto item = following.mouse.events.try_recv()) {
    if (const auto* const lag = std::get_if<Lagged>(&*item)) {
      kServerLog.debug("mouse marks lagged; dropped {}", lag->missed);
      continue;
    }
    const auto& event = std::get<platform::MouseEvent>(*item);
    const auto at = following.source_cursor.to_fractions(event.at);
    if (const auto message = at ? host_mouse_message(event, *at) : std::nullopt)
      session_.send(*message, Channel::input);
  }
}

void HostPointerFeature::send_image_once(const std::string& id) {
  if (!sent_cursors_.insert(id).second) return;
  if (const auto message = cursor_image_message(registry_, id)) session_.send(*message);
}

std::optional<protocol::host::CursorImage> cursor_image_message(const cursor::Registry& registry,
                                                                const std::string& id) {
  const auto meta = registry.meta(id);
  const auto png = registry.png(id);
  if (!meta || !png) return std::nullopt;
  return protocol::host::CursorImage{id, meta->name, meta->size_pt, meta->hotspot, image::png_data_url(*png)};
}

std::optional<protocol::host::HostMouse> host_mouse_message(const platform::MouseEvent& event, Point at) {
  if (event.kind != MouseEventKind::up && !cursor::SourceCursor::is_inside(at)) return std::nullopt;
  protocol::host::HostMouse message{.kind = std::string(name_of(event.kind)),
                                    .at = {std::clamp(at.x, 0.0, 1.0), std::clamp(at.y, 0.0, 1.0)},
                                    .mods = input::mods_of(event.flags),
                                    .by = event.by};
  if (event.kind == MouseEventKind::scroll) {
    if (event.dx == 0 && event.dy == 0) return std::nullopt;
    message.dx = event.dx;
    message.dy = event.dy;
  } else {
    message.button = event.button;
    if (event.kind == MouseEventKind::down && event.clicks > 1) message.clicks = event.clicks;
  }
  return message;
}

}  // namespace velnor::server
