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

/// Makes the source of a device that is listed.
using Opener = std::function<Result<gst::Element>()>;

/// Whether the device's provider is one whose cameras PipeWire runs itself, and lists among its own: those it found
/// through the same system interface, whose paths begin with that interface's name.
bool listed_by_pipewire(GstDevice* device, const std::vector<gst::PipeWireCamera>& cameras) {
  const glib::Object<GstObject> parent = glib::Object<GstObject>::adopt(gst_object_get_parent(GST_OBJECT(device)));
  if (!parent || !GST_IS_DEVICE_PROVIDER(parent.get())) return false;
  GstDeviceProviderFactory* const factory = gst_device_provider_get_factory(GST_DEVICE_PROVIDER(parent.get()));
  if (factory == nullptr) return false;
  const std::string_view provider = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
  for (const auto& [name, prefix] : {std::pair{"v4l2deviceprovider", "v4l2:"}, {"libcameraprovider", "libcamera:"}}) {
    if (provider != name) continue;
    return std::ranges::any_of(cameras, [&](const auto& camera) { return camera.object_path.starts_with(prefix); });
  }
  return false;
}

/// Calls `visit` with each device of the kind that is listed, and what it would be listed as, until it returns true.
/// PipeWire's cameras come first.
Result<> visit_devices(DeviceKind kind, const std::function<bool(const Device&, const Opener&)>& visit) {
  TRY(gst::init());
  GstDeviceMonitor* const monitor = gst::device_monitor();
  if (monitor == nullptr) return fail("the devices can't be listed");
  std::vector<gst::PipeWireCamera> cameras;
  if (kind == DeviceKind::camera) cameras = gst::pipewire_cameras();
  for (const gst::PipeWireCamera& camera : cameras) {
    const std::string id = !camera.name.empty() ? camera.name : camera.description;
    if (visit({id, camera.description, false}, [&] { return gst::open_pipewire_camera(camera); })) return {};
  }
  const char* wanted = kind == DeviceKind::microphone ? "Audio/Source" : "Video/Source";
  GList* found = gst_device_monitor_get_devices(monitor);
  for (GList* item = found; item != nullptr; item = item->next) {
    auto* device = GST_DEVICE(item->data);
    if (!gst_device_has_classes(device, wanted) || listed_by_pipewire(device, cameras)) continue;
    GstStructure* properties = gst_device_get_properties(device);
    const bool monitor_of_output = text_property(properties, "device.class") == "monitor" ||
                                   text_property(properties, "media.class") == "Audio/Sink";
    bool done = false;
    if (kind == DeviceKind::camera || !monitor_of_output) {
      gboolean is_default = FALSE;
      if (properties != nullptr) gst_structure_get_boolean(properties, "is-default", &is_default);
      const Device listed{device_id(device, properties, kind), glib::take_string(gst_device_get_display_name(device)),
                          is_default == TRUE};
      done = visit(listed, [&]() -> Result<gst::Element> {
        gst::Element source = gst::Element::retain(gst_device_create_element(device, nullptr));
        if (!source) return fail("the device {} can't be opened", listed.id);
        return source;
      });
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
  const auto listed = visit_devices(kind, [&](const Device& listed, const Opener&) {
    if (std::ranges::none_of(devices, [&](const Device& other) { return other.id == listed.id; })) {
      devices.push_back(listed);
    }
    return false;
  });
  if (!listed) kLog.warn("listing devices: {}", listed.error());
  return devices;
}

Result<gst::Element> open_device(DeviceKind kind, const std::optional<std::string>& id) {
  std::optional<Result<gst::Element>> source;
  TRY(visit_devices(kind, [&](const Device& listed, const Opener& open) {
    // The one asked for; without one, the default, or else the first.
    const bool chosen = id ? listed.id == *id : listed.is_default;
    if (chosen || (!id && (!source || !*source))) source = open();
    return chosen;
  }));
  if (!source && id) return fail("the device {} is not connected", *id);
  if (!source) return fail("no device is connected");
  return std::move(*source);
}

}  // namespace velnor::recording
