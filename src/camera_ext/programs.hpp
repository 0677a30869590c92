#pragma once

#include "base/fsutil.hpp"

namespace velnor::camera_ext {

/// The virtual camera's two programs, which are installed beside Velnor.
struct Programs {
  fs::path service;
  fs::path feeder;

  /// Beside `program`, the running Velnor's file.
  static Programs beside(const fs::path& program);

  /// Whether the feeder is there to run: without it there is no virtual camera.
  bool feeder_present() const;
};

}  // namespace velnor::camera_ext
