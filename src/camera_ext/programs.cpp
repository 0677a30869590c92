#include "camera_ext/programs.hpp"

#include "base/process.hpp"
#include "camera_ext/camera_ids.hpp"

namespace velnor::camera_ext {

Programs Programs::beside(const fs::path& program) {
  const fs::path folder = program.parent_path();
  return {.service = folder / kServiceProgram, .feeder = folder / kFeederProgram};
}

bool Programs::feeder_present() const { return process::is_executable(feeder); }

}  // namespace velnor::camera_ext
