#include "platform/support/input_probe.hpp"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>

#include "base/text.hpp"
#include "base/thread.hpp"
#include "support/testing.hpp"

#include "platform/linux/x11/connection.hpp"
#include "platform/linux/x11/input/devices.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace velnor::testing {
namespace {

using platform::x11::Connection;

std::string chord_of(unsigned state) {
  return fmt::format("{}{}{}", state & ControlMask ? "ctrl+" : "", state & ShiftMask ? "shift+" : "",
                     state & Mod1Mask ? "alt+" : "");
}

void select_input(Connection& x, Window window) {
  must(platform::x11::use_xinput(x));
  unsigned char wanted[XIMaskLen(XI_LASTEVENT)] = {};
  for (const int type : {XI_Motion, XI_ButtonPress, XI_ButtonRelease}) XISetMask(wanted, type);
  XIEventMask mask{XIAllMasterDevices, sizeof wanted, wanted};
  XISelectEvents(x.display(), window, &mask, 1);
  XSelectInput(x.display(), window, KeyPressMask | KeyReleaseMask);
}

/// libinput gives a pen the axes x, y, pressure, and tilt in x and y. A mouse has no fifth axis.
void read_pen_axes(const XIValuatorState& axes, InputProbe::Event& event) {
  constexpr double kFullPressure = 2047;
  if (axes.mask_len == 0 || (axes.mask[0] & 0b11111) != 0b11111) return;
  event.pressure = axes.values[2] / kFullPressure;
  event.tilt = {axes.values[3], axes.values[4]};
}

InputProbe::Event pointer_event(const XIDeviceEvent& device) {
  InputProbe::Event event{.what = "move", .at = {device.root_x, device.root_y}, .received = Instant::clock::now()};
  if (device.evtype != XI_Motion) {
    event.what = fmt::format("{} {}{}", device.evtype == XI_ButtonPress ? "down" : "up",
                             chord_of(device.mods.effective), device.detail);
  }
  read_pen_axes(device.valuators, event);
  return event;
}

}  // namespace

InputProbe::InputProbe(Options options) : options_(std::move(options)), window_(options_.window) {
  Connection& x = window_.connection();
  select_input(x, number());
  // Xlib loads the keyboard map at its first use, and misses a change that is made just then.
  XKeysymToKeycode(x.display(), XK_a);
  Atom ping = x.atom("_NET_WM_PING");
  if (options_.answers_pings) XSetWMProtocols(x.display(), number(), &ping, 1);
  XSetInputFocus(x.display(), number(), RevertToPointerRoot, CurrentTime);
  x.sync();
  thread_ = start_thread("input-probe", [this](std::stop_token stop) { run(stop); });
}

InputProbe::~InputProbe() {
  thread_.request_stop();
  window_.connection().wake();
}

void InputProbe::run(const std::stop_token& stop) {
  for (Connection& x = window_.connection(); !stop.stop_requested();) {
    auto event = x.next_event();
    if (!event) {
      x.wait_for_events();
    } else if (event->type == MappingNotify) {
      XRefreshKeyboardMapping(&event->xmapping);
    } else if (event->type == ClientMessage) {
      event->xclient.window = x.root();
      XSendEvent(x.display(), x.root(), False, SubstructureNotifyMask | SubstructureRedirectMask, &*event);
    } else if (event->type == KeyPress || event->type == KeyRelease) {
      std::this_thread::sleep_for(options_.key_time);
      KeySym symbol = NoSymbol;
      XLookupString(&event->xkey, nullptr, 0, &symbol, nullptr);
      char name[64];
      xkb_keysym_get_name(symbol, name, sizeof name);
      const bool pressed = event->type == KeyPress;
      events_.lock()->push_back(
          {pressed ? fmt::format("key {}{}", chord_of(event->xkey.state), name) : fmt::format("key-up {}", name)});
      if (const char32_t typed = xkb_keysym_to_utf32(symbol); pressed && typed != 0)
        *text_.lock() += text::encode({&typed, 1});
    } else if (XGetEventData(x.display(), &event->xcookie)) {
      events_.lock()->push_back(pointer_event(*static_cast<XIDeviceEvent*>(event->xcookie.data)));
      XFreeEventData(x.display(), &event->xcookie);
    }
  }
}

std::vector<InputProbe::Event> InputProbe::await_events(std::size_t count,
                                                        const std::vector<std::string>& prefixes) const {
  std::vector<Event> found;
  const auto enough = [&] {
    found = events();
    std::erase_if(found, [&](const Event& event) {
      return std::ranges::none_of(prefixes, [&](const std::string& prefix) { return event.what.starts_with(prefix); });
    });
    return found.size() >= count;
  };
  EXPECT_TRUE(eventually(enough));
  return found;
}

std::vector<std::string> InputProbe::await(std::size_t count, std::vector<std::string> prefixes) const {
  std::vector<std::string> seen;
  for (const Event& event : await_events(count, prefixes)) seen.push_back(event.what);
  return seen;
}

std::vector<std::string> InputProbe::await_buttons(std::size_t count) const {
  std::vector<std::string> seen;
  for (const Event& event : await_events(count, {"down", "up"})) {
    seen.push_back(fmt::format("{} at {},{}", event.what, static_cast<int>(event.at.x), static_cast<int>(event.at.y)));
  }
  return seen;
}

std::string InputProbe::await_text(std::string_view expected) const {
  EXPECT_TRUE(eventually([&] { return text_.lock()->size() >= expected.size(); }));
  return text_.copy();
}

int operator_device(std::string_view name) {
  Connection x = must(Connection::open());
  must(platform::x11::use_xinput(x));
  for (const auto& device : platform::x11::list_devices(x)) {
    if (device.name == name) return device.id;
  }
  throw std::runtime_error(fmt::format("this desktop has no {}", name));
}

void operator_button(int button, bool down) {
  Connection x = must(Connection::open());
  XDevice* const mouse = XOpenDevice(x.display(), operator_device("mouse"));
  XTestFakeDeviceButtonEvent(x.display(), mouse, button, down, nullptr, 0, CurrentTime);
  XCloseDevice(x.display(), mouse);
  x.sync();
}

void operator_key(unsigned code) {
  Connection x = must(Connection::open());
  XDevice* const keyboard = XOpenDevice(x.display(), operator_device("keyboard"));
  for (const bool down : {true, false})
    XTestFakeDeviceKeyEvent(x.display(), keyboard, code, down, nullptr, 0, CurrentTime);
  XCloseDevice(x.display(), keyboard);
  x.sync();
}

unsigned held_input() {
  Connection x = must(Connection::open());
  Window window = None;
  int ignored = 0;
  unsigned mask = 0;
  XQueryPointer(x.display(), x.root(), &window, &window, &ignored, &ignored, &ignored, &ignored, &mask);
  return mask;
}

}  // namespace velnor::testing
