#pragma once

#include <string>
#include <vector>

#include "platform/linux/x11/connection.hpp"

namespace velnor::platform::x11 {

/// An input device as the X server knows it.
struct Device {
  int id = 0;
  std::string name;
  bool is_keyboard = false;
};

/// Agrees on XInput 2.2, which everything else here needs. Gives the extension's opcode.
Result<int> use_xinput(Connection& connection);

/// Those that are enabled.
std::vector<Device> list_devices(Connection& connection);

/// Whether it is one of those through which XTest's events enter.
bool is_xtest_device(Connection& connection, const Device& device);

/// The file in /dev/input that it reads; empty when it has none.
std::string device_node(Connection& connection, const Device& device);

}  // namespace velnor::platform::x11
