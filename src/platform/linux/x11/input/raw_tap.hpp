#pragma once

#include <initializer_list>

#include "platform/input.hpp"

#include "platform/linux/x11/connection.hpp"

namespace velnor::platform::x11 {

ModifierFlags flags_of(unsigned mask);

/// What a listen-only tap hears: XInput's raw events of these types from every device, and XKB's changes of the
/// modifiers, which raw events lack.
struct RawTap {
  int xinput_opcode = 0;
  int xkb_event = 0;
  /// The modifiers held when the tap started.
  unsigned modifiers = 0;
};
Result<RawTap> select_raw_events(Connection& connection, std::initializer_list<int> event_types);

}  // namespace velnor::platform::x11
