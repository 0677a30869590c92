#include "input/inject/devices.hpp"

#include "base/numbers.hpp"
#include "input/inject/log.hpp"

namespace velnor::input {

platform::SyntheticInput* Devices::input() {
  if (!input_) {
    auto opened = system_.open_input();
    if (!opened) kLog.error("input injection unavailable: {}", opened.error());
    input_ = std::move(opened).value_or(nullptr);
  }
  return input_->get();
}

platform::Pen* Devices::pen() {
  if (!pen_) {
    auto opened = system_.open_pen();
    if (!opened) {
      kLog.info("no pen: {}", opened.error());
      kLog.warn("CGEvent pen-pressure injection unavailable; using plain mouse");
    }
    pen_ = std::move(opened).value_or(nullptr);
  }
  return pen_->get();
}

platform::SyntheticInput* Devices::input_at(Point point) {
  auto* const mouse = input();
  const bool moved = mouse && delivered(mouse->move_to(round_to<int>(point.x), round_to<int>(point.y)), "move_mouse");
  return moved ? mouse : nullptr;
}

Point point_in(const Rect& rect, Point fractions) {
  const auto offset = [](double fraction, double size) { return std::max(0.0, std::min(fraction * size, size - 1)); };
  return {rect.x + offset(fractions.x, rect.width), rect.y + offset(fractions.y, rect.height)};
}

}  // namespace velnor::input
