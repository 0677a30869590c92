#pragma once

#include <optional>
#include <string>

#include "protocol/client_messages.hpp"

namespace velnor::drawing {

class Overlays;

/// One session's way onto the overlay of the source that its client draws on. A client's stroke in progress, its
/// selection being moved and its pen's place go only there: they are not logged, and no other client hears of them.
/// Owned by the session; not for other threads.
class OverlaySink {
 public:
  /// Without overlays it only remembers the source.
  explicit OverlaySink(Overlays* overlays) : overlays_(overlays) {}
  OverlaySink(const OverlaySink&) = delete;
  OverlaySink& operator=(const OverlaySink&) = delete;
  ~OverlaySink() { hide(); }

  const std::optional<std::string>& source() const { return source_; }
  /// Each change of source brings the overlay windows in line.
  void show(const std::string& source);
  void hide();

  void sync(const protocol::client::DrawProvisional& message) const;
  void sync(const protocol::client::DrawTransform& message) const;
  void sync(const protocol::client::DrawCursor& message) const;

 private:
  void send(std::string_view event, const json::Raw& payload) const;

  Overlays* overlays_;
  std::optional<std::string> source_;
};

}  // namespace velnor::drawing
