#include "recording/devices.hpp"

#include <gst/gst.h>

#include "base/glib.hpp"
#include "gst/runtime.hpp"
#include "recording/log.hpp"

namespace velnor::recording {
namespace {

std::string text_property(const GstStructure* properties, const char* name) {
  const char* value = properties != nullptr ? gst_structure_get_string(properties, name) : nullptr;
  return value != nullptr ? value : "";
}

/// The name that picks the device again: the sound server's node for sound, else the display name.
std::string device_id(GstDevice* device, const GstStructure* properties, DeviceKind kind) {
  for (const char* key : {"node.name", "device.path", "api.v4l2.path", "object.path"}) {
    if (kind == DeviceKind::microphone && std::string_view(key) == "device.path") continue;
    if (std::string id = text_property(properties, key); !id.empty()) return id;
  }
  return glib::take_string(gst_device_get_display_name(device));
}

}  // namespace

std::vector<Device> list_devices(DeviceKind kind) {
  std::vector<Device> devices;
  if (auto started = gst::init(); !started) {
    kLog.warn("listing devices: {}", started.error());
    return devices;
  }
  const auto monitor = glib::Object<GstDeviceMonitor>::retain(gst_device_monitor_new());
  gst_device_monitor_add_filter(monitor.get(), kind == DeviceKind::microphone ? "Audio/Source" : "Video/Source",
                                nullptr);
  if (!gst_device_monitor_start(monitor.get())) return devices;
  GList* found = gst_device_monitor_get_devices(monitor.get());
  for (GList* item = found; item != nullptr; item = item->next) {
    auto* device = GST_DEVICE(item->data);
    GstStructure* properties = gst_device_get_properties(device);
    const bool monitor_of_output = text_property(properties, "device.class") == "monitor" ||
                                   text_property(properties, "media.class") == "Audio/Sink";
    if (kind == DeviceKind::camera || !monitor_of_output) {
      gboolean is_default = FALSE;
      if (properties != nullptr) gst_structure_get_boolean(properties, "is-default", &is_default);
      Device listed{device_id(device, properties, kind), glib::take_string(gst_device_get_display_name(device)),
                    is_default == TRUE};
      if (std::ranges::none_of(devices, [&](const Device& other) { return other.id == listed.id; })) {
        devices.push_back(std::move(listed));
      }
    }
    if (properties != nullptr) gst_structure_free(properties);
  }
  g_list_free_full(found, gst_object_unref);
  gst_device_monitor_stop(monitor.get());
  return devices;
}

}  // namespace velnor::recording
