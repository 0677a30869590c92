#pragma once

#include <memory>

#include "app/accessibility.hpp"
#include "app/agents.hpp"
#include "app/captures.hpp"
#include "app/cloud.hpp"
#include "app/core.hpp"
#include "app/drawing.hpp"
#include "app/hud.hpp"
#include "app/input.hpp"
#include "app/operator_interface.hpp"
#include "app/recording.hpp"
#include "app/screen.hpp"
#include "app/serving.hpp"
#include "app/shots.hpp"
#include "app/streaming.hpp"
#include "app/terminals.hpp"
#include "app/virtual_camera.hpp"

namespace velnor::app {

/// Every long-lived object of the host, by topic. A topic has a file of its own, which builds its objects and adds its
/// commands and session features to the core. Topics start in the order of the members, and stop in reverse.
class Application {
 public:
  /// The error names the step that failed. What had started by then has stopped again.
  /// `protected_windows` are those of the shell's windows that display grabs leave out.
  static Result<std::unique_ptr<Application>> setup(platform::Shell& shell,
                                                    platform::ProtectedWindows& protected_windows,
                                                    shell::Lifecycle& lifecycle, const fs::path& log_dir);
  ~Application();

  /// Runs the main loop until the program is to end.
  void run(bool open_settings, const std::optional<std::string>& url);

 private:
  Application(platform::Shell& shell, platform::ProtectedWindows& protected_windows)
      : shell_(shell), protected_windows_(protected_windows) {}
  Result<> start(shell::Lifecycle& lifecycle, const fs::path& log_dir);

  platform::Shell& shell_;
  platform::ProtectedWindows& protected_windows_;
  SystemClock clock_;
  Runtime runtime_;

  std::unique_ptr<Core> core_;
  std::unique_ptr<capture::ScreenServices> screen_;
  std::unique_ptr<VirtualCamera> virtual_camera_;
  std::unique_ptr<Streaming> streaming_;
  std::unique_ptr<Accessibility> accessibility_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Captures> captures_;
  std::unique_ptr<terminal::Registry> terminals_;
  std::unique_ptr<OperatorInterface> interface_;
  std::unique_ptr<Drawing> drawing_;
  std::unique_ptr<Recording> recording_;
  std::unique_ptr<Huds> huds_;
  std::unique_ptr<Shots> shots_;
  std::unique_ptr<Agents> agents_;
  std::unique_ptr<Serving> serving_;
  std::unique_ptr<Cloud> cloud_;
};

}  // namespace velnor::app
