#include "app/application.hpp"

#include "app/canvas.hpp"
#include "app/log.hpp"

namespace velnor::app {

Result<std::unique_ptr<Application>> Application::setup(platform::Shell& shell,
                                                        platform::ProtectedWindows& protected_windows,
                                                        shell::Lifecycle& lifecycle, const fs::path& log_dir) {
  std::unique_ptr<Application> application(new Application(shell, protected_windows));
  TRY(application->start(lifecycle, log_dir));
  return application;
}

Result<> Application::start(shell::Lifecycle& lifecycle, const fs::path& log_dir) {
  core_ = TRY(Core::start(clock_, runtime_, lifecycle, log_dir));
  screen_ = TRY(start_screen(*core_, protected_windows_), "connecting to the display");
  virtual_camera_ = std::make_unique<VirtualCamera>(*core_, clock_);
  streaming_ = std::make_unique<Streaming>(*core_, clock_, *virtual_camera_);
  accessibility_ = std::make_unique<Accessibility>(*core_, screen_->geometry());
  input_ = TRY(Input::start(*core_, accessibility_->desktop()), "connecting to the pointer");
  captures_ = TRY(Captures::start(*core_, shell_, input_->cursor_registry()));
  terminals_ = start_terminals(*core_);
  interface_ = TRY(OperatorInterface::start(*core_, shell_, screen_->geometry()));
  drawing_ = TRY(Drawing::start(*core_, shell_, *screen_, *interface_, input_->mouse_watch()));
  input_->follow_pointer_kind(*core_, drawing_->state());
  recording_ = std::make_unique<Recording>(*core_, clock_, *screen_, *streaming_, *input_, *accessibility_, *captures_,
                                           *drawing_);
  huds_ = std::make_unique<Huds>(*core_, clock_, shell_, *screen_, *captures_, *drawing_, *interface_);
  drawing_->connect_panels(shell_, huds_->panels());
  shots_ = std::make_unique<Shots>(*core_, clock_, shell_, *screen_, *accessibility_, *input_, *captures_, *drawing_,
                                   *interface_, *recording_, *huds_);
  accessibility_->connect_overlays(shell_);
  huds_->controls().set_sources(&recording_->controls());
  connect_canvas(*core_, *captures_, huds_->capture_window(), screen_->geometry(), input_->cursor(),
                 interface_->tray());
  agents_ = Agents::start(*core_, *terminals_, captures_->store(), accessibility_->snapshots(), shots_->flow(),
                          recording_->recordings());
  captures_->add_library_commands(*core_, huds_->captures(), *agents_);
  serving_ = std::make_unique<Serving>(*core_, *screen_);
  cloud_ = std::make_unique<Cloud>(*core_, serving_->sessions());
  return {};
}

Application::~Application() {
  // Sessions need the runtime to end in order. All other tasks are then dropped, while what they refer to still lives.
  if (cloud_) cloud_->stop_admitting();
  serving_.reset();
  agents_.reset();
  // A scrolling capture ends at its next round, so that the runtime's blocking pool isn't kept waiting.
  if (shots_) shots_->stop_scrolling();
  runtime_.shutdown();
  // The panels go before drawing does, and drawing's poller reads them.
  if (drawing_) drawing_->stop_following_panels();
}

void Application::run(bool open_settings, const std::optional<std::string>& url) {
  shell::SettingsWindow& settings = interface_->settings();
  if (open_settings) {
    settings.show_main_window();
  } else {
    settings.load_hidden();
    kLog.info("launched hidden to the tray");
  }
  // After Settings, which stays the program's first page.
  huds_->controls().push_state();
  huds_->captures().push_state();
  if (url) huds_->links().handle(*url);
  shell_.run({
      .on_command = [this](platform::CommandCall call) { core_->commands.invoke_handler(std::move(call)); },
      .on_reopen =
          [this, &settings](bool has_visible_windows) {
            kLog.info("macOS asked the app to reopen has_visible_windows={}", has_visible_windows);
            if (huds_->capture_window().is_open()) return huds_->capture_window().surface();
            settings.show_main_window();
          },
      .on_open_url = [this](const std::string& url) { huds_->links().handle(url); },
      .on_typing = [this](bool typing) { interface_->shortcuts().set_typing(typing); },
  });
}

}  // namespace velnor::app
