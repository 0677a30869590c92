#pragma once

#include "drawing/overlay_sink.hpp"
#include "drawing/overlays.hpp"
#include "server/feature.hpp"

namespace velnor::server {

/// The client's pen on the source that it views, and the ink of everyone who draws there. Its own drawing needs the
/// "drawing" permission; seeing the ink needs only that the client may view the source.
class DrawingFeature final : public Feature {
 public:
  DrawingFeature(Session& session, drawing::DrawLogs& logs, drawing::Overlays& overlays);

  Task<> view_changed() override;
  Task<> selecting(std::string source_id) override;
  Task<> select_failed() override;
  Task<> switch_changed(protocol::Resource resource) override;
  Task<> permissions_changed() override;
  Task<> release(std::string client_id, bool last_session) override;

 private:
  /// May put the question to the operator, and says no meanwhile. On yes, the client's overlay is its viewed source.
  bool may_draw();
  void hide_unless_permitted();
  void forward(std::optional<drawing::HostDraw> draw);
  void send_ops(const drawing::DrawSyncReply& reply, const std::string& source);

  Session& session_;
  drawing::DrawLogs& logs_;
  drawing::Overlays& overlays_;
  drawing::OverlaySink sink_;
};

}  // namespace velnor::server
