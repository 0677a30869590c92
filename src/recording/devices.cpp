#include "recording/devices.hpp"

#include <gst/gst.h>

#include <functional>

#include "base/glib.hpp"
#include "gst/devices.hpp"
#include "gst/runtime.hpp"
#include "recording/device_source.hpp"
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

/// Calls `visit` with each device of the kind that is listed, and what it would be listed as, until it returns true.
Result<> visit_devices(DeviceKind kind, const std::function<bool(GstDevice*, const Device&)>& visit) {
  TRY(gst::init());
  GstDeviceMonitor* const monitor = gst::device_monitor();
  if (monitor == nullptr) return fail("the devices can't be listed");
  const char* wanted = kind == DeviceKind::microphone ? "Audio/Source" : "Video/Source";
  GList* found = gst_device_monitor_get_devices(monitor);
  for (GList* item = found; item != nullptr; item = item->next) {
    auto* device = GST_DEVICE(item->data);
    if (!gst_device_has_classes(device, wanted)) continue;
    GstStructure* properties = gst_device_get_properties(device);
    const bool monitor_of_output = text_property(properties, "device.class") == "monitor" ||
                                   text_property(properties, "media.class") == "Audio/Sink";
    bool done = false;
    if (kind == DeviceKind::camera || !monitor_of_output) {
      gboolean is_default = FALSE;
      if (properties != nullptr) gst_structure_get_boolean(properties, "is-default", &is_default);
      done = visit(device, {device_id(device, properties, kind), glib::take_string(gst_device_get_display_name(device)),
                            is_default == TRUE});
    }
    if (properties != nullptr) gst_structure_free(properties);
    if (done) break;
  }
  g_list_free_full(found, gst_object_unref);
  return {};
}

}  // namespace

std::vector<Device> list_devices(DeviceKind kind) {
  std::vector<Device> devices;
  const auto listed = visit_devices(kind, [&](GstDevice*, const Device& listed) {
    if (std::ranges::none_of(devices, [&](const Device& other) { return other.id == listed.id; })) {
      devices.push_back(listed);
    }
    return false;
  });
  if (!listed) kLog.warn("listing devices: {}", listed.error());
  return devices;
}

Result<gst::Element> open_device(DeviceKind kind, const std::optional<std::string>& id) {
  gst::Element source;
  std::optional<std::string> first;
  TRY(visit_devices(kind, [&](GstDevice* device, const Device& listed) {
    // The one asked for; without one, the default, or else the first.
    const bool chosen = id ? listed.id == *id : listed.is_default;
    if (chosen || (!id && !source)) source = gst::Element::retain(gst_device_create_element(device, nullptr));
    return chosen;
  }));
  if (!source && id) return fail("the device {} is not connected", *id);
  if (!source) return fail("no device is connected");
  return source;
}

}  // namespace velnor::recording
