#pragma once

#include "audio/audio_capture.hpp"
#include "protocol/framing.hpp"
#include "server/features/media/media_feature.hpp"
#include "server/support/session_fixture.hpp"
#include "webrtc/camera/camera_inflow.hpp"

namespace velnor::testing {

inline std::string text_of(const json::Value& value) { return *value.get_if<std::string>(); }

/// A message as a data channel carries it.
std::string one_frame(const auto& message) {
  return json::write(protocol::TransportFrame{.n = 1, .data = json::write(message)});
}

/// Sessions with real peers, for tests that are declared with `NETWORK`.
class MediaFixture : public SessionFixture {
 protected:
  MediaFixture() { restart_with({server::feature<server::MediaFeature>(audio_, camera_)}); }
  ~MediaFixture() override { server_.reset(); }

 private:
  audio::AudioCapture audio_;

 protected:
  webrtc::CameraInflow camera_{clock_};
};

}  // namespace velnor::testing
