// velnor-camera: the virtual camera "Velnor Camera" on the sound server, fed by velnor-camera-feeder.

#include <pipewire/pipewire.h>
#include <spa/utils/result.h>
#include <unistd.h>

#include <csignal>

#include "camera.hpp"
#include "log.hpp"
#include "producers.hpp"
#include "single_instance.hpp"

using namespace velnor::camera_service;

int main() {
  const auto instance = SingleInstance::claim();
  if (!instance) {
    say(Level::info, "already running");
    return 0;
  }

  pw_init(nullptr, nullptr);
  pw_main_loop* main_loop = pw_main_loop_new(nullptr);
  pw_loop* loop = pw_main_loop_get_loop(main_loop);
  const auto quit = [](void* data, int) { pw_main_loop_quit(static_cast<pw_main_loop*>(data)); };
  pw_loop_add_signal(loop, SIGINT, quit, main_loop);
  pw_loop_add_signal(loop, SIGTERM, quit, main_loop);

  pw_context* context = pw_context_new(loop, nullptr, 0);
  pw_core* core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
  if (core == nullptr) {
    say(Level::fault, "failed to add device: {} — camera unavailable", spa_strerror(-errno));
    return 1;
  }
  static bool lost = false;
  {
    Camera camera(loop, core, installed_feeder());
    if (camera.vending()) say(Level::info, "vending {}", "Velnor Camera");
    // The camera lives as long as the sound server does.
    static spa_hook core_listener;
    static pw_core_events core_events{};
    core_events.version = PW_VERSION_CORE_EVENTS;
    core_events.error = [](void* data, std::uint32_t id, int, int res, const char* message) {
      if (id != PW_ID_CORE || res != -EPIPE) return;
      say(Level::fault, "lost the sound server: {} — camera unavailable", message ? message : "");
      lost = true;
      pw_main_loop_quit(static_cast<pw_main_loop*>(data));
    };
    pw_core_add_listener(core, &core_listener, &core_events, main_loop);
    pw_main_loop_run(main_loop);
    spa_hook_remove(&core_listener);
  }
  pw_core_disconnect(core);
  pw_context_destroy(context);
  pw_main_loop_destroy(main_loop);
  pw_deinit();
  // A service manager starts the camera again when the sound server comes back.
  return lost ? 1 : 0;
}
