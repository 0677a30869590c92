#include "hub/focus.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "base/logging.hpp"
#include "base/thread.hpp"
#include "hub/context.hpp"
#include "hub/settings/switches.hpp"

namespace velnor::hub {
namespace {

constexpr logging::Logger kLog{"velnor::hub::focus"};
constexpr Duration kPeriod = 350ms;
constexpr double kJitterPoints = 1;

bool is_same_frame(const std::optional<Rect>& a, const std::optional<Rect>& b) {
  if (!a || !b) return a == b;
  const auto is_close = [](double one, double other) { return std::abs(one - other) <= kJitterPoints; };
  return std::ranges::equal(a->to_array(), b->to_array(), is_close);
}

}  // namespace

void FocusWatcher::start_focus_watcher() {
  try {
    thread_ = start_thread("velnor-focus", [this](std::stop_token stop) {
      while (sleep_unless_stopped(stop, kPeriod)) poll();
    });
  } catch (const std::system_error& error) {
    kLog.error("could not spawn the input focus watcher: {}", error.what());
  }
}

void FocusWatcher::poll() {
  FocusInfo found;
  if (switches_.is_input_enabled()) {
    found = context_.ports.focus_probe.call(&FocusProbe::focused_text_field).value_or(FocusInfo{});
  }
  latest_.exchange(found);
  if (found.focused == sent_.focused && found.pid == sent_.pid && is_same_frame(found.frame, sent_.frame)) return;
  sent_ = found;
  context_.channels.focus.send(found);
}

}  // namespace velnor::hub
