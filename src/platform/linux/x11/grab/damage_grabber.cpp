#include "platform/linux/x11/grab/damage_grabber.hpp"

#include <string>
#include <utility>

#include "base/logging.hpp"

namespace velnor::platform::x11 {
namespace {

constexpr logging::Logger kLog{"velnor::capture"};

constexpr auto kRepaintPause = 50ms;
constexpr auto kLongestRepaint = 300ms;

}  // namespace

bool has_compositor(Connection& x) {
  const std::string selection = "_NET_WM_CM_S" + std::to_string(XDefaultScreen(x.display()));
  return XGetSelectionOwner(x.display(), x.atom(selection.c_str())) != None;
}

DamageWatch::DamageWatch(Connection& x, Window window)
    : damage_(x, XDamageCreate(x.display(), window, XDamageReportDeltaRectangles)) {}

void DamageWatch::rearm(Connection& x) const { XDamageSubtract(x.display(), damage_.id(), None, None); }

DamageGrabber::DamageGrabber(Connection x)
    : x_(std::move(x)), damage_event_(x_.extension_events("DAMAGE").value_or(0) + XDamageNotify) {}

bool DamageGrabber::wait_for_change(std::stop_token stop) {
  const std::stop_callback wake_to_stop(stop, [this] { x_.wake(); });
  while (!stop.stop_requested()) {
    const auto next_poll = poll();
    catch_up();
    if (gone_) return false;
    if (changed_.count() > 0) return true;
    x_.wait_for_events(next_poll);
  }
  return false;
}

std::optional<ScreenImage> DamageGrabber::grab() {
  poll();
  catch_up();
  if (gone_) return std::nullopt;
  Rows rows = std::exchange(changed_, {});
  if (!image_is_current_) rows = {0, area_.height};
  // Whatever makes a read fail is followed by an event, so there is no need to try again now.
  image_is_current_ = rows.count() == 0 || read(*image_, rows);
  if (!image_is_current_) return std::nullopt;
  return ScreenImage{image_->pixels(), area_.width, area_.height, rows};
}

void DamageGrabber::touch(const Area& changed) {
  if (!changed.meets(area_)) return;
  const int top = changed.y - area_.y;
  changed_ = changed_.joined(Rows{top, top + changed.height}.within(area_.height));
}

void DamageGrabber::await_repaint() {
  if (has_compositor(x_)) return;
  catch_up();
  const auto latest = std::chrono::steady_clock::now() + kLongestRepaint;
  do {
    if (image_) std::ignore = read(*image_, {0, 1});  // Rearms, so that painting is reported.
    take_events();
    x_.wait_for_events(std::min(std::chrono::steady_clock::now() + kRepaintPause, latest));
  } while (take_events() && std::chrono::steady_clock::now() < latest);
}

bool DamageGrabber::take_events() {
  bool any = false;
  while (const auto event = x_.next_event()) {
    any = true;
    if (event->type == damage_event_) {
      on_damage(reinterpret_cast<const XDamageNotifyEvent&>(*event));
    } else if (disturbs(*event)) {
      located_ = false;
    }
  }
  return any;
}

void DamageGrabber::catch_up() {
  take_events();
  if (gone_ || std::exchange(located_, true)) return;
  const auto area = locate();
  gone_ = !area;
  if (gone_) return;
  area_ = *area;
  changed_ = {0, area_.height};
  if (image_ && image_->width() == area_.width && image_->height() == area_.height) return;
  auto image = SharedImage::create(x_, area_.width, area_.height);
  if (!image) kLog.warn("cannot grab {}x{} pixels: {}", area_.width, area_.height, image.error());
  gone_ = !image;
  if (image) image_ = std::move(*image);
}

}  // namespace velnor::platform::x11
