#include "ax/attach/tracker.hpp"

#include <set>

#include "ax/log.hpp"
#include "base/thread.hpp"

namespace velnor::ax::attach {
namespace {

constexpr Duration kIdleWait = 1s;
constexpr Duration kHotTick = 16ms;
constexpr Duration kCoolTick = 250ms;
constexpr Duration kHotWindow = 350ms;
/// While hot, a pose read this recently is used again, unless a hint said that the content changed.
constexpr Duration kReuseAge = 33ms;

Instant now() { return std::chrono::steady_clock::now(); }

bool same_pose(const protocol::AttachPose& a, const protocol::AttachPose& b) {
  return a.frame == b.frame && a.clip == b.clip;
}

}  // namespace

Tracker::Tracker(const Desktop& desktop, platform::WindowWatch* windows, Attach& attach, Snapshots& snapshots)
    : attach_(attach),
      snapshots_(snapshots),
      hints_(windows ? std::make_unique<Hints>(desktop, *windows, attach, snapshots, *this) : nullptr) {}

Tracker::~Tracker() {
  {
    const std::lock_guard lock(wake_mutex_);
    stopping_ = true;
  }
  woken_.notify_all();
  std::jthread thread;
  {
    const std::lock_guard lock(start_mutex_);
    thread = std::move(thread_);
  }
}

void Tracker::connect_overlays(OverlaySink sink) {
  const std::lock_guard lock(sink_mutex_);
  overlay_sink_ = std::move(sink);
}

void Tracker::bind(const Subscriber& subscriber, std::string source, std::vector<std::string> ids) {
  {
    const std::lock_guard lock(wants_mutex_);
    const auto it = wants_.find(subscriber);
    if (ids.empty()) {
      if (it == wants_.end()) return;
      wants_.erase(it);
    } else {
      if (it != wants_.end() && it->second.source == source && it->second.ids == ids) return;
      wants_.insert_or_assign(subscriber, Want{std::move(source), std::move(ids)});
    }
  }
  changed_bindings();
}

void Tracker::unbind(const Subscriber& subscriber) {
  {
    const std::lock_guard lock(wants_mutex_);
    if (wants_.erase(subscriber) == 0) return;
  }
  changed_bindings();
}

void Tracker::changed_bindings() {
  ++bindings_;
  {
    const std::lock_guard lock(start_mutex_);
    try {
      if (!thread_.joinable()) thread_ = start_thread("attach-track", [this](std::stop_token stop) { run(stop); });
    } catch (const std::system_error& error) {
      // Binds are still kept, and the next one tries again.
      kLog.error("attach-track: tracker spawn failed: {}", error.what());
    }
  }
  poke();
}

void Tracker::poke() {
  {
    const std::lock_guard lock(wake_mutex_);
    ++generation_;
  }
  woken_.notify_all();
}

void Tracker::hinted(bool content) {
  if (content) content_changed_ = true;
  if (!hinted_.exchange(true)) poke();
}

std::uint64_t Tracker::wait(std::uint64_t last, Instant since, Duration timeout) {
  std::unique_lock lock(wake_mutex_);
  while (!stopping_) {
    const Duration elapsed = now() - since;
    if (elapsed >= timeout) break;
    if (generation_ == last) {
      woken_.wait_for(lock, timeout - elapsed);
    } else if (elapsed >= kHotTick) {
      break;
    } else {
      // A poke ends the sleep early, but never earlier than a hot tick after it began.
      woken_.wait_for(lock, kHotTick - elapsed, [this] { return stopping_; });
    }
  }
  return generation_;
}

Tracker::Merged Tracker::merged_wants() const {
  std::map<std::string, std::pair<std::vector<std::string>, std::set<std::string>>> by_source;
  {
    const std::lock_guard lock(wants_mutex_);
    for (const auto& [subscriber, want] : wants_) {
      auto& [ids, seen] = by_source[want.source];
      for (const auto& id : want.ids) {
        if (seen.insert(id).second) ids.push_back(id);
      }
    }
  }
  Merged merged;
  for (auto& [source, entry] : by_source) merged.emplace_back(source, std::move(entry.first));
  return merged;
}

void Tracker::run(std::stop_token stop) {
  std::optional<std::uint64_t> bindings_seen;
  std::uint64_t generation = 0;
  std::map<std::string, std::map<std::string, Told>> told;
  std::optional<Instant> hot_until;
  while (!stop.stop_requested()) {
    const Instant tick_start = now();
    const auto merged = merged_wants();
    if (const auto bindings = bindings_.load(); bindings != bindings_seen) {
      told.clear();
      bindings_seen = bindings;
      if (hints_) hints_->watch(merged);
    }
    if (merged.empty()) {
      hinted_ = false;
      content_changed_ = false;
      generation = wait(generation, tick_start, kIdleWait);
      hot_until.reset();
      continue;
    }
    const bool hinted = hinted_.exchange(false);
    const bool content = content_changed_.exchange(false);
    const bool hot = hot_until && tick_start < *hot_until;
    const PoseOptions options{.cache_max_age = hot && !content ? kReuseAge : 0ms, .budget = hot ? kHotTick : kCoolTick};
    bool changed = false;
    for (const auto& [source, ids] : merged) {
      auto [poses, gone] = attach_.poses(source, ids, options);
      auto& said = told[source];
      std::vector<protocol::AttachPose> kept_poses;
      std::vector<std::string> kept_gone;
      for (auto& pose : poses) {
        const auto it = said.find(pose.id);
        if (it != said.end() && it->second && same_pose(*it->second, pose)) continue;
        said.insert_or_assign(pose.id, pose);
        kept_poses.push_back(std::move(pose));
      }
      for (auto& id : gone) {
        const auto it = said.find(id);
        if (it != said.end() && !it->second) continue;
        said.insert_or_assign(id, std::nullopt);
        kept_gone.push_back(std::move(id));
      }
      if (kept_poses.empty() && kept_gone.empty()) continue;
      changed = true;
      snapshots_.content_changed(source);
      {
        const std::lock_guard lock(sink_mutex_);
        if (overlay_sink_) overlay_sink_(source, {kept_poses, kept_gone});
      }
      updates_.send({source, std::move(kept_poses), std::move(kept_gone)});
    }
    if (changed || hinted) hot_until = now() + kHotWindow;
    const bool still_hot = hot_until && now() < *hot_until;
    generation = wait(generation, tick_start, still_hot ? kHotTick : kCoolTick);
  }
}

}  // namespace velnor::ax::attach
