#include "platform/linux/x11/input/uinput_pen.hpp"

#include <libevdev/libevdev-uinput.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "base/clock.hpp"
#include "base/function_ref.hpp"
#include "base/utility.hpp"

#include "platform/linux/x11/input/devices.hpp"
#include "platform/linux/x11/input/pointer.hpp"

namespace velnor::platform::x11 {
namespace {

using Tablet = Handle<libevdev_uinput, libevdev_uinput_destroy>;

/// Drivers want a physical size: this makes the tablet about 33 cm wide.
constexpr input_absinfo kPosition{.maximum = 65535, .resolution = 200};
constexpr input_absinfo kPressure{.maximum = 8191};
/// Hundredths of a degree; the resolution is per radian.
constexpr input_absinfo kTilt{.minimum = -9000, .maximum = 9000, .resolution = 5730};

/// libinput judges contact by pressure alone, and takes up to 5% for noise. A lighter tap would not click.
constexpr double kLightestContact = 0.06;

constexpr Duration kAdoptionTimeout = 5s;
constexpr Duration kAdoptionPoll = 10ms;

Result<> check(int status) {
  if (status < 0) return std::unexpected(Error(std::error_code(-status, std::generic_category())));
  return {};
}

Result<Tablet> create_tablet() {
  const Handle<libevdev, libevdev_free> model(libevdev_new());
  libevdev_set_name(model.get(), std::string(kTabletName).c_str());
  libevdev_set_id_bustype(model.get(), BUS_VIRTUAL);
  // Not a pen display, which desktops would confine to one monitor.
  libevdev_enable_property(model.get(), INPUT_PROP_POINTER);
  for (const unsigned key : {BTN_TOOL_PEN, BTN_TOUCH, BTN_STYLUS, BTN_STYLUS2}) {
    libevdev_enable_event_code(model.get(), EV_KEY, key, nullptr);
  }
  const std::pair<unsigned, input_absinfo> axes[] = {
      {ABS_X, kPosition}, {ABS_Y, kPosition}, {ABS_PRESSURE, kPressure}, {ABS_TILT_X, kTilt}, {ABS_TILT_Y, kTilt}};
  for (const auto& [axis, range] : axes) libevdev_enable_event_code(model.get(), EV_ABS, axis, &range);

  libevdev_uinput* tablet = nullptr;
  TRY(check(libevdev_uinput_create_from_device(model.get(), LIBEVDEV_UINPUT_OPEN_MANAGED, &tablet)),
      "creating a tablet through /dev/uinput");
  return Tablet(tablet);
}

int scaled(double fraction, const input_absinfo& axis) {
  return static_cast<int>(std::lround(fraction * axis.maximum));
}

/// Aims at the pixel's middle, so that the server's rounding down finds the same pixel as a mouse would.
int position(double point, unsigned screen_size) {
  const double units = (point + 0.5) / screen_size * (kPosition.maximum + 1);
  return static_cast<int>(std::clamp<double>(units, 0, kPosition.maximum));
}

class UinputPen final : public Pen {
 public:
  UinputPen(Connection connection, Tablet tablet) : connection_(std::move(connection)), tablet_(std::move(tablet)) {}

  /// A driver adds the pen's own device when it first sees the pen, and loses a tap that is over before then. So show
  /// it the pen, at the place where the pointer already is.
  Result<> introduce() {
    TRY(await_x_device([](const Device&) { return true; }));
    const Point at = pointer_location(connection_).value_or(Point{});
    TRY(post({.at = at, .in_proximity = true}));
    TRY(await_x_device([](const Device& device) { return !device.is_keyboard; }));
    return post({.at = at});
  }

  Result<> post(const PenState& state) override {
    const auto [width, height] = TRY(screen_size());
    const bool touching = holds(state.buttons, MouseButton::primary);
    const std::tuple<unsigned, unsigned, int> report[] = {
        {EV_ABS, ABS_X, position(state.at.x, width)},
        {EV_ABS, ABS_Y, position(state.at.y, height)},
        {EV_ABS, ABS_PRESSURE, touching ? scaled(std::max(state.pressure, kLightestContact), kPressure) : 0},
        {EV_ABS, ABS_TILT_X, scaled(state.tilt_x, kTilt)},
        {EV_ABS, ABS_TILT_Y, scaled(state.tilt_y, kTilt)},
        {EV_KEY, BTN_TOOL_PEN, state.in_proximity},
        {EV_KEY, BTN_TOUCH, touching},
        {EV_KEY, BTN_STYLUS, holds(state.buttons, MouseButton::auxiliary)},
        {EV_KEY, BTN_STYLUS2, holds(state.buttons, MouseButton::secondary)},
        {EV_SYN, SYN_REPORT, 0},
    };
    // The kernel passes on only what has changed.
    for (const auto& [type, code, value] : report) {
      TRY(check(libevdev_uinput_write_event(tablet_.get(), type, code, value)));
    }
    return {};
  }

 private:
  Result<> await_x_device(FunctionRef<bool(const Device&)> is_wanted) {
    const char* const node = libevdev_uinput_get_devnode(tablet_.get());
    if (node == nullptr) return fail("the tablet has no device file");
    const auto is_ours = [&](const Device& device) {
      return is_wanted(device) && device_node(connection_, device) == node;
    };
    const Instant deadline = Instant::clock::now() + kAdoptionTimeout;
    while (std::ranges::none_of(list_devices(connection_), is_ours)) {
      if (Instant::clock::now() >= deadline) return fail("the X server did not take the tablet {}", node);
      std::this_thread::sleep_for(kAdoptionPoll);
    }
    return {};
  }

  /// The tablet spans the whole X screen, which grows and shrinks as monitors come and go.
  Result<std::pair<unsigned, unsigned>> screen_size() {
    Window root = None;
    int origin = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned ignored = 0;
    if (!XGetGeometry(connection_.display(), connection_.root(), &root, &origin, &origin, &width, &height, &ignored,
                      &ignored)) {
      return fail("the screen's size can't be read");
    }
    return std::pair(width, height);
  }

  Connection connection_;
  Tablet tablet_;
};

}  // namespace

Result<std::unique_ptr<Pen>> open_uinput_pen() {
  Tablet tablet = TRY(create_tablet());
  Connection connection = TRY(Connection::open());
  TRY(use_xinput(connection));
  auto pen = std::make_unique<UinputPen>(std::move(connection), std::move(tablet));
  TRY(pen->introduce());
  return pen;
}

}  // namespace velnor::platform::x11
