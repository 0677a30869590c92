#include "commands/camera.hpp"

#include "camera_ext/activation.hpp"
#include "camera_ext/status.hpp"
#include "commands/async.hpp"
#include "hub/events.hpp"

namespace velnor::commands {

using camera_ext::Request;

void add_camera_commands(Table& table, Runtime& runtime, hub::Events& events, camera_ext::CameraExtState& state,
                         camera_ext::Activation& activation) {
  table.add("activate_camera_extension", [&activation] { activation.submit(Request::activate); });
  table.add("deactivate_camera_extension", [&activation] { activation.submit(Request::deactivate); });
  table.add("camera_extension_status", [&state] { return state.snapshot(); });
  // The probe takes a moment, and waits for one that already runs.
  add_async(table, runtime, "refresh_camera_extension", [&runtime, &events, &state] {
    return run_blocking(runtime, [&events, &state] {
      camera_ext::refresh(events, state);
      return state.snapshot();
    });
  });
}

}  // namespace velnor::commands
