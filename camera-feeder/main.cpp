// velnor-camera-feeder: writes the frames that Velnor pipes in into the virtual camera's sink. With "--probe" it only
// tells, by its exit status, whether the camera is offered.

#include <csignal>
#include <string_view>

#include "feeder.hpp"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  for (int index = 1; index < argc; ++index) {
    if (std::string_view(argv[index]) == "--probe") return velnor::camera_feeder::run_probe();
  }
  return velnor::camera_feeder::run_feeder();
}
