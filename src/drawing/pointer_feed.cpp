#include "drawing/pointer_feed.hpp"

#include "base/thread.hpp"
#include "drawing/cursor_hide.hpp"
#include "drawing/overlays.hpp"
#include "drawing/payloads.hpp"
#include "drawing/state.hpp"

namespace velnor::drawing {
namespace {

constexpr auto kTick = std::chrono::milliseconds(16);

}  // namespace

std::optional<MouseSample> sample_of(const platform::MouseEvent& event) {
  MouseSample sample{.at = event.at, .mods = input::mods_of(event.flags)};
  switch (event.kind) {
    case platform::MouseEventKind::down:
      sample.kind = "down";
      sample.button = event.button;
      if (event.clicks > 1) sample.clicks = event.clicks;
      break;
    case platform::MouseEventKind::up:
      sample.kind = "up";
      sample.button = event.button;
      break;
    case platform::MouseEventKind::scroll:
      if (event.dx == 0 && event.dy == 0) return std::nullopt;
      sample.kind = "scroll";
      sample.dx = event.dx;
      sample.dy = event.dy;
      break;
  }
  return sample;
}

std::vector<std::pair<std::string, std::optional<MousePayload>>> place_sample(
    const MouseSample& sample, const std::vector<std::pair<std::string, Rect>>& overlays) {
  std::vector<std::pair<std::string, std::optional<MousePayload>>> placed;
  for (const auto& [source, rect] : overlays) {
    std::optional<MousePayload> payload;
    if (rect.contains(sample.at)) {
      payload =
          MousePayload{sample.kind, sample.at.x - rect.x, sample.at.y - rect.y, sample.button, sample.clicks, sample.dx,
                       sample.dy,   sample.mods};
    }
    placed.emplace_back(source, std::move(payload));
  }
  return placed;
}

void PointerFeed::sync() {
  const bool wanted = state_.pointer_kind() != PointerKind::os;
  const std::lock_guard lock(feed_mutex_);
  if (feed_.joinable() && !wanted) {
    feed_ = {};
  } else if (!feed_.joinable() && wanted) {
    feed_ = start_thread("pointer-feed", [this](std::stop_token stop) { run(stop); });
  }
}

void PointerFeed::stop() {
  const std::lock_guard lock(feed_mutex_);
  feed_ = {};
}

void PointerFeed::nudge() {
  if (cursor_hide_.holding()) cursor_hide_.nudge();
}

void PointerFeed::deliver(const MouseSample& sample, const std::vector<std::pair<std::string, Rect>>& overlays) {
  const auto now = std::chrono::steady_clock::now();
  for (const auto& [source, payload] : place_sample(sample, overlays)) {
    overlays_.send_to_pointer(source, "overlay-pointer:mouse", json::to_raw(payload));
    Followed& followed = followed_[source];
    if (payload) {
      followed.over = true;
      followed.trail.add({.at = {payload->x, payload->y}, .when = now});
      overlays_.show_pointer(source, sample.at);
    } else {
      followed.trail.clear();
      if (std::exchange(followed.over, false)) overlays_.show_pointer(source, std::nullopt);
    }
  }
}

void PointerFeed::draw_trails(std::chrono::steady_clock::time_point now) {
  const bool laser = state_.pointer_kind() == PointerKind::laser;
  for (auto& [source, followed] : followed_) {
    auto segments = laser ? followed.trail.at(now) : std::vector<platform::TrailSegment>{};
    if (segments == followed.drawn) continue;
    followed.drawn = segments;
    overlays_.show_trail(source, std::move(segments));
  }
}

void PointerFeed::run(std::stop_token stop) {
  std::optional<input::MouseWatch::MouseSubscription> mouse;
  if (mouse_watch_) {
    mouse = mouse_watch_->subscribe([this] {
      {
        const std::lock_guard lock(wake_mutex_);
        event_waiting_ = true;
      }
      woken_.notify_one();
    });
  }
  followed_.clear();
  std::optional<Point> last;
  // The windows that the last move went to: a pointer that rests is placed again when they change, as when the
  // feed starts before they are all there.
  std::vector<std::pair<std::string, Rect>> placed;
  auto next_tick = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(wake_mutex_);
      woken_.wait_until(lock, stop, next_tick, [this] { return event_waiting_; });
      event_waiting_ = false;
    }
    if (stop.stop_requested()) return;
    while (mouse) {
      const auto item = mouse->events.try_recv();
      if (!item) break;
      const auto* event = std::get_if<platform::MouseEvent>(&*item);
      if (!event) continue;  // Lagged: go on with what is still kept.
      nudge();
      if (const auto sample = sample_of(*event)) deliver(*sample, overlays_.overlay_rects());
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < next_tick) continue;
    // A late tick is skipped, not caught up.
    next_tick = std::max(next_tick + kTick, now);
    const auto pointer = probe_ ? probe_->sample() : std::nullopt;
    auto overlays = overlays_.overlay_rects();
    if (pointer && (pointer->position != last || overlays != placed)) {
      if (pointer->position != last) nudge();
      last = pointer->position;
      placed = std::move(overlays);
      deliver({.kind = "move", .at = pointer->position}, placed);
    }
    draw_trails(std::chrono::steady_clock::now());
  }
}

}  // namespace velnor::drawing
