#pragma once

#include "base/result.hpp"

namespace velnor::gst {

/// Points GStreamer at the plugins in `Resources/gstreamer` beside the program's folder, when it was shipped with its
/// own. This changes the environment, so call it before the process has a second thread.
void use_bundled_runtime();

/// Starts GStreamer. Any thread may call it, any number of times. The first call reads the plugin registry, and takes
/// seconds when that has to be rebuilt.
Result<> init();

}  // namespace velnor::gst
