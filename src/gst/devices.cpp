#include "gst/devices.hpp"

#include "gst/runtime.hpp"

namespace velnor::gst {

GstDeviceMonitor* device_monitor() {
  static GstDeviceMonitor* const monitor = []() -> GstDeviceMonitor* {
    if (!init()) return nullptr;
    GstDeviceMonitor* made = gst_device_monitor_new();
    for (const char* kind : {"Audio/Source", "Audio/Sink", "Video/Source"}) {
      gst_device_monitor_add_filter(made, kind, nullptr);
    }
    if (gst_device_monitor_start(made)) return made;
    gst_object_unref(made);
    return nullptr;
  }();
  return monitor;
}

}  // namespace velnor::gst
