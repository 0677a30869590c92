#pragma once

#include <set>

#include "cursor/shape_watch.hpp"
#include "cursor/source_cursor.hpp"
#include "drawing/state.hpp"
#include "input/mouse/watch.hpp"
#include "server/feature.hpp"

namespace velnor::server {

/// The video has no pointer in it. While the client views a source, this tells it where the host's pointer is, what it
/// looks like, which kind of pointer the operator chose and what it clicks, so that it can draw the pointer itself
/// without the video's delay.
class HostPointerFeature final : public Feature {
 public:
  HostPointerFeature(Session& session, platform::Cursor& cursor, cursor::Registry& registry, input::MouseWatch& mouse,
                     const drawing::DrawingState& drawing);

  Task<> view_changed() override;
  Task<> release(std::string client_id, bool last_session) override;

 private:
  struct Following {
    cursor::SourceCursor source_cursor;
    cursor::ShapeWatch shape_watch;
    input::MouseWatch::MouseSubscription mouse;
  };

  void follow(const std::optional<std::string>& source);
  void report_pointer(Following& following);
  void report_mouse(Following& following);
  void send_image_once(const std::string& id);

  Session& session_;
  platform::Cursor& cursor_;
  cursor::Registry& registry_;
  input::MouseWatch& mouse_;
  const drawing::DrawingState& drawing_;
  Ticker& ticker_;
  std::optional<Following> following_;
  std::set<std::string> sent_cursors_;
  /// The pointer kind last told; none at first, so that the first report names it.
  std::optional<drawing::PointerKind> told_kind_;
};

/// Empty for a shape that the registry lacks.
std::optional<protocol::host::CursorImage> cursor_image_message(const cursor::Registry& registry,
                                                                const std::string& id);

/// `at` is in fractions of the source. Outside of it only a release is told, at the nearest edge, so that the client
/// sees every drag end.
std::optional<protocol::host::HostMouse> host_mouse_message(const platform::MouseEvent& event, Point at);

}  // namespace velnor::server
