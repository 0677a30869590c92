#include "drawing/poller.hpp"

#include <algorithm>
#include <system_error>

#include "base/thread.hpp"
#include "drawing/log.hpp"
#include "drawing/overlays.hpp"
#include "drawing/payloads.hpp"

namespace velnor::drawing {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kIdle{200};
constexpr milliseconds kFollowing{150};
constexpr milliseconds kArmed{33};
constexpr auto kMirrorSync = std::chrono::seconds(1);

const Rect* rect_of(const std::vector<std::pair<std::string, Rect>>& rects, std::string_view source) {
  const auto found = std::ranges::find(rects, source, &std::pair<std::string, Rect>::first);
  return found == rects.end() ? nullptr : &found->second;
}

/// The display under the pointer: one with an overlay first, then any, then the main one.
std::string display_under(const PollInputs& in, Point pointer) {
  for (const auto& [source, rect] : in.overlays) {
    if (source.starts_with("display:") && rect.contains(pointer)) return source;
  }
  for (const auto& [display, rect] : in.displays) {
    if (rect.contains(pointer)) return display;
  }
  return in.main_display;
}

}  // namespace

bool follows_pointer(Posture posture, const std::vector<FollowingPanel>& panels) {
  return is_armed(posture) ||
         std::ranges::any_of(panels, [](const FollowingPanel& panel) { return panel.mode == Follow::always; });
}

PollRound poll_round(const PollInputs& in, PollMemory& memory) {
  PollRound round;
  const bool armed = is_armed(in.posture);
  if (!follows_pointer(in.posture, in.panels)) {
    memory = {};
    round.sleep = kIdle;
    return round;
  }
  round.sleep = armed || in.dragging ? kArmed : kFollowing;
  if (!in.pointer) return round;
  const Point pointer = *in.pointer;
  const std::string under = display_under(in, pointer);
  const std::string target = in.viewed && in.viewed->starts_with("window:") ? *in.viewed : under;

  for (const FollowingPanel& panel : in.panels) {
    if (panel.mode != Follow::always && !(panel.mode == Follow::drawing && armed)) continue;
    const auto followed = memory.followed.find(panel.label);
    if (followed != memory.followed.end() && followed->second == under) continue;
    round.follows.emplace_back(panel.label, under);
    memory.followed.insert_or_assign(panel.label, under);
  }
  std::erase_if(memory.followed, [&](const auto& followed) {
    return std::ranges::none_of(in.panels, [&](const auto& panel) { return panel.label == followed.first; });
  });

  if (!armed) {
    memory.previous.reset();
    return round;
  }
  if (memory.previous != target) {
    round.left = memory.previous;
    round.entered = target;
    memory.previous = target;
  }
  round.target = target;
  const Rect* rect = rect_of(in.overlays, target);
  const bool pointing = in.posture != Posture::armed && rect;
  const Point inside = rect ? Point{pointer.x - rect->x, pointer.y - rect->y} : Point{-1, -1};
  if (pointing && in.cursor_grid) round.grid = inside;
  if (pointing) round.pointer = inside;
  return round;
}

void OverlayPoller::ensure_started() {
  std::call_once(started_, [this] {
    try {
      thread_ = start_thread("overlay-active", [this](std::stop_token stop) { run(stop); });
    } catch (const std::system_error& error) {
      kDrawLog.error("overlay: active poller spawn failed: {}", error.what());
    }
  });
}

void OverlayPoller::stop() {
  std::call_once(started_, [] {});
  // Moving an empty thread in asks the running one to stop and joins it.
  thread_ = std::jthread();
}

PollInputs OverlayPoller::read_inputs() {
  PollInputs in{.posture = state_.posture(),
                .panels = panels_.following ? panels_.following() : std::vector<FollowingPanel>{},
                .dragging = panels_.dragging && panels_.dragging()};
  // Idle, nothing else is looked at: the pointer, the displays and the settings cost more than the rest.
  if (!follows_pointer(in.posture, in.panels)) return in;
  in.viewed = inputs_.viewed ? inputs_.viewed() : std::nullopt;
  in.overlays = overlays_.overlay_rects();
  if (inputs_.displays) in.displays = inputs_.displays();
  in.main_display = inputs_.main_display ? inputs_.main_display() : std::string("display:0");
  // The grid cursor shows only while drawing; the setting lives in the database.
  in.cursor_grid = is_armed(in.posture) && inputs_.cursor_grid && inputs_.cursor_grid();
  if (probe_) {
    if (const auto sample = probe_->sample()) in.pointer = sample->position;
  }
  return in;
}

void OverlayPoller::apply(const PollRound& round) {
  if (panels_.follow_to_display) {
    for (const auto& [label, display] : round.follows) panels_.follow_to_display(label, display);
  }
  if (round.left) {
    overlays_.send_to_grid(*round.left, "overlay-grid:cursor", json::to_raw(PointPayload{-1, -1}));
    overlays_.send_to_overlay(*round.left, "overlay:pointer", json::to_raw(std::optional<PointPayload>{}));
  }
  if (round.entered) {
    state_.set_active_display(*round.entered);
    if (panels_.active_display_changed) panels_.active_display_changed();
  }
  if (!round.target) return;
  overlays_.send_to_grid(*round.target, "overlay-grid:cursor", json::to_raw(PointPayload{round.grid.x, round.grid.y}));
  const std::optional<PointPayload> pointer =
      round.pointer ? std::optional(PointPayload{round.pointer->x, round.pointer->y}) : std::nullopt;
  overlays_.send_to_overlay(*round.target, "overlay:pointer", json::to_raw(pointer));
}

void OverlayPoller::run(std::stop_token stop) {
  PollMemory memory;
  auto synced = std::chrono::steady_clock::now();
  do {
    if (const auto now = std::chrono::steady_clock::now(); now - synced >= kMirrorSync) {
      synced = now;
      overlays_.sync_drawing_mirrors();
    }
    const PollRound round = poll_round(read_inputs(), memory);
    apply(round);
    if (!sleep_unless_stopped(stop, round.sleep)) return;
  } while (true);
}

}  // namespace velnor::drawing
