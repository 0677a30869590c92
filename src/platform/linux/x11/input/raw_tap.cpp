#include "platform/linux/x11/input/raw_tap.hpp"

#include "platform/linux/x11/input/devices.hpp"

#include <X11/XKBlib.h>

namespace velnor::platform::x11 {

ModifierFlags flags_of(unsigned mask) {
  return {.command = (mask & Mod4Mask) != 0,
          .shift = (mask & ShiftMask) != 0,
          .option = (mask & Mod1Mask) != 0,
          .control = (mask & ControlMask) != 0,
          .caps_lock = (mask & LockMask) != 0};
}

Result<RawTap> RawTap::select(Connection& connection, std::initializer_list<int> event_types) {
  RawTap tap;
  tap.xinput_opcode_ = TRY(use_xinput(connection));
  tap.xkb_event_ = connection.extension_events("XKEYBOARD").value_or(-1);

  unsigned char wanted[XIMaskLen(XI_LASTEVENT)] = {};
  for (const int type : event_types) XISetMask(wanted, type);
  XIEventMask mask{XIAllMasterDevices, sizeof wanted, wanted};
  XISelectEvents(connection.display(), connection.root(), &mask, 1);

  // A raw event has no modifiers, and by the time we could ask, a chord's are up again. So follow them in step.
  XkbSelectEventDetails(connection.display(), XkbUseCoreKbd, XkbStateNotify, XkbModifierStateMask,
                        XkbModifierStateMask);
  XkbStateRec state{};
  XkbGetState(connection.display(), XkbUseCoreKbd, &state);
  tap.modifiers_ = state.mods;
  return tap;
}

bool RawTap::follow_modifiers(const XEvent& event) {
  const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
  if (xkb.any.xkb_type != XkbStateNotify || xkb.state.mods == modifiers_) return false;
  modifiers_ = xkb.state.mods;
  return true;
}

}  // namespace velnor::platform::x11
