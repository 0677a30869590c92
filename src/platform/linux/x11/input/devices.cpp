#include "platform/linux/x11/input/devices.hpp"

#include <span>

#include <X11/extensions/XInput2.h>

namespace velnor::platform::x11 {
namespace {

std::string byte_property(Connection& connection, const Device& device, const char* name) {
  constexpr long kMaxWords = 64;
  Atom type = None;
  int format = 0;
  unsigned long size = 0;
  unsigned long rest = 0;
  unsigned char* bytes = nullptr;
  if (XIGetProperty(connection.display(), device.id, connection.atom(name), 0, kMaxWords, False, AnyPropertyType, &type,
                    &format, &size, &rest, &bytes) != Success) {
    return {};
  }
  const XPtr<unsigned char> owner(bytes);
  return format == 8 ? std::string(bytes, bytes + size) : std::string();
}

}  // namespace

Result<int> use_xinput(Connection& connection) {
  int opcode = 0;
  int ignored = 0;
  int major = 2;
  int minor = 2;
  const auto lock = lock_extension_tables();
  if (!XQueryExtension(connection.display(), "XInputExtension", &opcode, &ignored, &ignored) ||
      XIQueryVersion(connection.display(), &major, &minor) != Success) {
    return fail("the X server lacks XInput 2.2");
  }
  return opcode;
}

std::vector<Device> list_devices(Connection& connection) {
  int count = 0;
  const XPtr<XIDeviceInfo, XIFreeDeviceInfo> found(XIQueryDevice(connection.display(), XIAllDevices, &count));
  if (!found) return {};
  std::vector<Device> devices;
  for (const XIDeviceInfo& info : std::span(found.get(), count)) {
    if (info.enabled) devices.push_back({info.deviceid, info.name, info.use == XISlaveKeyboard});
  }
  return devices;
}

bool is_xtest_device(Connection& connection, const Device& device) {
  return !byte_property(connection, device, "XTEST Device").empty();
}

std::string device_node(Connection& connection, const Device& device) {
  return byte_property(connection, device, "Device Node");
}

}  // namespace velnor::platform::x11
