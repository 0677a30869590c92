#pragma once

#include "server/feature.hpp"
#include "server/session/ticker.hpp"

namespace velnor::recording {
class Recordings;
}

namespace velnor::server {

/// The client's remote control of the host's recording, and the recording's state on its screen: at every change, and
/// each second while a recording runs.
class RecordingFeature final : public Feature {
 public:
  RecordingFeature(Session& session, recording::Recordings& recordings);

 private:
  Task<> admitted() override;
  /// Starting and stopping take a while, and go on after the session if it ends meanwhile.
  void in_background(std::move_only_function<void()> job) const;

  Session& session_;
  recording::Recordings& recordings_;
  /// Runs only while a recording exists.
  Ticker& ticker_;
};

}  // namespace velnor::server
