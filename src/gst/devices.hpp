#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "gst/handles.hpp"

namespace velnor::gst {

/// The process's one device monitor, over sound inputs and outputs and cameras: started at its first use and never
/// stopped. Null when GStreamer or the monitor can't start. Any thread.
///
/// It leaves PipeWire's own provider out, for every monitor of the process. That provider follows each node and port
/// of the server, and when a node goes while one of its ports still reports its formats, it writes to the freed node
/// and crashes; any program's sound stream that starts and stops makes such nodes. It also frees twice when it stops
/// while a device is present. Sound devices come from the PulseAudio provider, which PipeWire's sound server answers
/// with the same node names, and PipeWire's cameras from `pipewire_cameras`.
GstDeviceMonitor* device_monitor();

/// A video source of the PipeWire server: a camera that it runs, or a program's stream that offers itself as one.
struct PipeWireCamera {
  std::string name;
  /// What the server calls it for people; its name when it has none.
  std::string description;
  /// Where the server has it from, such as "v4l2:/dev/video0"; empty for a program's stream.
  std::string object_path;
  /// Picks it out in a `pipewiresrc`.
  std::uint64_t serial = 0;
};

/// The server's video sources now, in its order, read over a short connection of the caller's own. Empty when no
/// server answers in time. Any thread.
std::vector<PipeWireCamera> pipewire_cameras();

/// A source that records the camera.
Result<Element> open_pipewire_camera(const PipeWireCamera& camera);

}  // namespace velnor::gst
