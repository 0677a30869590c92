#include "ax/arrangement.hpp"

#include <unistd.h>

#include <cmath>
#include <system_error>

#include "ax/log.hpp"
#include "base/thread.hpp"

namespace velnor::ax {
namespace {

constexpr Duration kIdleAfter = 120s;
constexpr Duration kPoll = 250ms;
constexpr Duration kPollWhileMoving = 120ms;
constexpr Duration kLongestMove = 1500ms;
constexpr double kHalfPoint = 0.5;

auto fingerprint(const Layout::Entry& window) {
  const auto& [x, y, width, height] = window.bounds;
  return std::tuple(window.number, window.shown, std::llround(2 * x), std::llround(2 * y), std::llround(2 * width),
                    std::llround(2 * height));
}

bool stands_free(const Layout::Entry& window, const Layout& layout) {
  return std::ranges::none_of(layout.windows, [&](const Layout::Entry& other) {
    return other.number != window.number && intersect(other.bounds, window.bounds);
  });
}

}  // namespace

bool Layout::differs_from(const Layout& other) const {
  return !std::ranges::equal(windows, other.windows, {}, fingerprint, fingerprint);
}

std::optional<std::vector<hub::WindowShift>> Layout::shift_since(const Layout& previous) const {
  if (windows.size() != previous.windows.size()) return std::nullopt;
  const auto differ = [](double a, double b) { return std::abs(a - b) >= kHalfPoint; };
  std::vector<hub::WindowShift> shifts;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const Entry& now = windows[i];
    const Entry& before = previous.windows[i];
    if (now.number != before.number || now.shown != before.shown || differ(now.bounds.width, before.bounds.width) ||
        differ(now.bounds.height, before.bounds.height)) {
      return std::nullopt;
    }
    if (!differ(now.bounds.x, before.bounds.x) && !differ(now.bounds.y, before.bounds.y)) continue;
    if (!stands_free(now, *this) || !stands_free(before, previous)) return std::nullopt;
    shifts.push_back({now.number, now.bounds.x - before.bounds.x, now.bounds.y - before.bounds.y});
  }
  return shifts.empty() ? std::nullopt : std::optional(std::move(shifts));
}

Arrangement::Arrangement(capture::Geometry geometry, Snapshots& snapshots, hub::Channels& channels, const Clock& clock)
    : geometry_(geometry), snapshots_(snapshots), channels_(channels), clock_(clock) {
  try {
    thread_ = start_thread("arrangement", [this](std::stop_token stop) { run(stop); });
  } catch (const std::system_error& error) {
    kLog.error("arrangement: watcher spawn failed: {}", error.what());  // Trees then go stale only as others say.
  }
}

void Arrangement::in_use() {
  const std::lock_guard lock(mutex_);
  const Instant now = clock_.now();
  const auto last = std::exchange(last_use_, now);
  if (last && now - *last < kIdleAfter) return;
  ++wakes_;
  woken_.notify_all();
}

Layout Arrangement::read_layout() const {
  Layout layout;
  for (const auto& window : geometry_.onscreen_windows()) {
    if (window.pid != getpid()) layout.windows.push_back({window.number, window.bounds, window.alpha > 0.01});
  }
  return layout;
}

bool Arrangement::is_active() const {
  const std::lock_guard lock(mutex_);
  return last_use_ && clock_.now() - *last_use_ < kIdleAfter;
}

std::uint64_t Arrangement::wait(std::stop_token stop, std::uint64_t seen, Duration timeout) {
  std::unique_lock lock(mutex_);
  woken_.wait_for(lock, stop, timeout, [&] { return wakes_ != seen; });
  return wakes_;
}

void Arrangement::run(std::stop_token stop) {
  std::uint64_t seen = 0;
  std::optional<Layout> previous;
  Layout baseline;
  std::optional<Instant> moving_since;
  // What was seen before an idle spell says nothing of how windows moved during it.
  const auto forget = [&] {
    previous.reset();
    baseline = {};
    moving_since.reset();
  };
  // The count rises only as a use ends an idle spell, which the watcher may have slept through.
  const auto pause = [&](Duration timeout) {
    if (const auto wakes = wait(stop, seen, timeout); wakes != std::exchange(seen, wakes)) forget();
  };
  while (!stop.stop_requested()) {
    if (!is_active()) {
      forget();
      while (!is_active() && !stop.stop_requested()) seen = wait(stop, seen, kIdleAfter);
      continue;
    }
    Layout layout = read_layout();
    const bool differs = previous && layout.differs_from(*previous);
    previous = std::move(layout);
    if (differs && !moving_since) moving_since = clock_.now();
    if (!moving_since) {
      pause(kPoll);
      continue;
    }
    const bool too_long = clock_.now() - *moving_since >= kLongestMove;
    if (differs && !too_long) {
      pause(kPollWhileMoving);
      continue;
    }
    evaluate(baseline, too_long);
    moving_since.reset();
    pause(kPoll);
  }
}

void Arrangement::evaluate(Layout& baseline, bool still_moving) {
  Layout layout = read_layout();
  if (auto shifts = layout.shift_since(baseline)) {
    kLog.trace("arrangement: {} window(s) translated", shifts->size());
    channels_.layout_shifts.send(std::move(*shifts));
  }
  baseline = std::move(layout);
  snapshots_.changed();
  kLog.trace("arrangement: windows {}; trees are stale", still_moving ? "still moving" : "settled");
  channels_.windows_changed.send();
}

}  // namespace velnor::ax
