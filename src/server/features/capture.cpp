#include "server/features/capture.hpp"

#include "hub/ports.hpp"
#include "server/log.hpp"

namespace velnor::server {

namespace client = protocol::client;

CaptureFeature::CaptureFeature(Session& session, shots::Shots& shots) : session_(session), shots_(shots) {
  session.on<client::Capture>([this](client::Capture message) {
    const auto& viewed = session_.viewed();
    if (!viewed) return;
    // A capture blocks for a frame and the overlay's answer, which the session doesn't wait for. On the blocking pool,
    // which ends before the program's objects do.
    session_.host().runtime.post_blocking(
        [&shots = shots_, hub = session_.hub(), source = *viewed, region = message.region] {
          if (auto saved = shots.capture_and_save_capture(source, region, std::nullopt); !saved)
            kServerLog.warn("client capture failed: {}", saved.error());
          hub.ports().huds.call(&hub::Huds::push_state);
        });
  });
}

}  // namespace velnor::server
