#include "input/inject/scroll.hpp"

#include <algorithm>
#include <cmath>

#include "base/numbers.hpp"
#include "capture/source_id.hpp"
#include "input/inject/log.hpp"

namespace velnor::input {
namespace {

using platform::WheelAxis;

constexpr double kLinesPerUnit = 30;
constexpr double kZoomStepsPerUnit = 20;

}  // namespace

int StepCounter::take(double amount) {
  const double total = remainder_ + amount;
  const double whole = std::trunc(total);
  remainder_ = std::abs(whole) <= kMaxSteps ? total - whole : 0;
  return std::clamp(round_to<int>(whole), -kMaxSteps, kMaxSteps);
}

void Scroller::scroll(const std::string& source, const protocol::client::Scroll& scroll) {
  if (capture::is_window_source(source)) return scroll_window(source, scroll);
  const auto rect = desktop_.geometry.display_rect(source);
  if (!rect) return kLog.debug("no display rect for {}; dropping scroll", source);

  const int across = lines_x_.take(scroll.dx * kLinesPerUnit);
  const int down = lines_y_.take(scroll.dy * kLinesPerUnit);
  if (across == 0 && down == 0) return;
  auto* const mouse = devices_.input_at(point_in(*rect, {scroll.cx, scroll.cy}));
  if (!mouse) return;
  if (down != 0) delivered(mouse->scroll(WheelAxis::vertical, down, {}), "vertical scroll");
  if (across != 0) delivered(mouse->scroll(WheelAxis::horizontal, across, {}), "horizontal scroll");
}

void Scroller::scroll_window(const std::string& source, const protocol::client::Scroll& scroll) {
  const ax::ScrollDelta delta{scroll.dx, scroll.dy};
  if (scroll.node_id) {
    ax::scroll_node(desktop_, source, *scroll.node_id, delta, ax_scroll_state_);
  } else {
    ax::scroll_at(desktop_, source, {scroll.cx, scroll.cy}, delta, ax_scroll_state_);
  }
}

void Scroller::zoom(const std::string& source, const protocol::client::Zoom& zoom) {
  const auto rect = desktop_.geometry.display_rect(source);
  if (!rect) return kLog.debug("no display rect for {}; dropping zoom", source);

  const int steps = zoom_steps_.take(zoom.delta * kZoomStepsPerUnit);
  if (steps == 0) return;
  // Turning the wheel up zooms in.
  if (auto* const mouse = devices_.input_at(point_in(*rect, {zoom.cx, zoom.cy}))) {
    delivered(mouse->scroll(WheelAxis::vertical, -steps, {.command = true}), "zoom scroll");
  }
}

}  // namespace velnor::input
