#pragma once

#include <gst/gst.h>

namespace velnor::gst {

/// The process's one device monitor, over sound inputs and outputs and cameras: started at its first use and never
/// stopped. Debian's PipeWire provider frees twice when it stops while a device is present, so a monitor per listing
/// corrupts the heap. Null when GStreamer or the monitor can't start. Any thread.
GstDeviceMonitor* device_monitor();

}  // namespace velnor::gst
