#include "ax/snapshots.hpp"

#include <system_error>

#include "ax/log.hpp"
#include "ax/screen.hpp"
#include "ax/walk.hpp"
#include "capture/source_id.hpp"

namespace velnor::ax {
namespace {

constexpr Duration kQuiet = 200ms;
constexpr Duration kLongestBurst = 1200ms;

std::set<int> processes_in(const Desktop& desktop, const std::string& source) {
  if (const auto pid = desktop.geometry.window_pid(source)) return {*pid};
  std::set<int> pids;
  for (const Target& target : targets_on_display(desktop, source)) pids.insert(target.pid);
  return pids;
}

}  // namespace

Interest Snapshots::watch(const std::string& source) {
  Lock lock(mutex_);
  // Nobody was observing it, so what is cached may be out of date. The next read starts observing it.
  if (++watched_[source].count == 1) cache_.erase(source);
  return Interest([this, source] { unwatch(source); });
}

void Snapshots::unwatch(const std::string& source) {
  decltype(watched_)::node_type ended;
  const Lock lock(mutex_);
  if (--watched_.at(source).count > 0) return;
  ended = watched_.extract(source);
  cache_.erase(source);
}

SnapshotPtr Snapshots::valid(const std::string& source) const {
  const Lock lock(mutex_);
  return find_valid(source);
}

SnapshotPtr Snapshots::current(const std::string& source) {
  if (auto snapshot = valid(source)) return snapshot;
  Lock lock = await_turn(source);
  if (auto snapshot = find_valid(source)) return snapshot;
  return read(source, std::move(lock));
}

SnapshotPtr Snapshots::refetch(const std::string& source) { return read(source, await_turn(source)); }

void Snapshots::offer(const std::string& source, std::optional<protocol::AxNode> tree) {
  Lock lock(mutex_);
  if (!cache_.contains(source)) return;
  store(source, std::move(tree), generation_);
  lock.unlock();
  notices_.send(source);
}

void Snapshots::invalidate() {
  const Lock lock(mutex_);
  ++generation_;
  std::erase_if(cache_, [this](const auto& entry) { return !watched_.contains(entry.first); });
}

void Snapshots::changed() {
  invalidate();
  const Lock lock(mutex_);
  for (auto& [source, watched] : watched_) queue_refresh(source, watched);
}

void Snapshots::content_changed(const std::string& source) {
  Subscription old_timer;
  const Lock lock(mutex_);
  Watched* const watched = find_watched(source);
  if (watched == nullptr) return;
  watched->outdated = true;
  const Instant now = clock_.now();
  if (watched->burst) {
    watched->burst->last = now;
  } else {
    watched->burst = {now, now};
    old_timer = arm(source, *watched, kQuiet);
  }
}

void Snapshots::settle(const std::string& source) {
  Subscription old_timer;
  const Lock lock(mutex_);
  Watched* const watched = find_watched(source);
  if (watched == nullptr || !watched->burst) return;
  const Duration left = std::min(watched->burst->last + kQuiet, watched->burst->first + kLongestBurst) - clock_.now();
  if (left > 0s) {
    old_timer = arm(source, *watched, left);
  } else {
    watched->burst.reset();
    queue_refresh(source, *watched);
  }
}

void Snapshots::refresh(const std::string& source) {
  Lock lock = await_turn(source);
  Watched* const watched = find_watched(source);
  if (watched == nullptr) return;
  watched->refresh_queued = false;
  if (watched->outdated || !find_valid(source)) read(source, std::move(lock));
}

void Snapshots::observe(const std::string& source) {
  std::vector<Subscription> observers;
  for (const int pid : processes_in(desktop_, source)) {
    observers.push_back(desktop_.accessibility.observe(pid, [this, source](const platform::AxNotice& notice) {
      // What the read saw, as the application reports the states of elements as they are read.
      if (notice.first_report && is_being_read(source)) return;
      content_changed(source);
    }));
  }
  const Lock lock(mutex_);
  if (Watched* const watched = find_watched(source)) watched->observers.swap(observers);
}

bool Snapshots::is_being_read(const std::string& source) const {
  const Lock lock(mutex_);
  return being_read_.contains(source);
}

SnapshotPtr Snapshots::find_valid(const std::string& source) const {
  const auto cached = cache_.find(source);
  return cached != cache_.end() && cached->second.generation == generation_ ? cached->second.snapshot : nullptr;
}

Snapshots::Watched* Snapshots::find_watched(const std::string& source) {
  const auto watched = watched_.find(source);
  return watched != watched_.end() ? &watched->second : nullptr;
}

Subscription Snapshots::arm(const std::string& source, Watched& watched, Duration delay) {
  return std::exchange(watched.timer, clock_.call_after(delay, [this, source] { settle(source); }));
}

void Snapshots::queue_refresh(const std::string& source, Watched& watched) {
  if (std::exchange(watched.refresh_queued, true)) return;
  try {
    refreshers_.post([this, source] { refresh(source); });
  } catch (const std::system_error& error) {
    watched.refresh_queued = false;
    kLog.warn("ax: no refresh thread, trees stay stale until asked: {}", error.what());
  }
}

Snapshots::Lock Snapshots::await_turn(const std::string& source) {
  Lock lock(mutex_);
  read_ended_.wait(lock, [&] { return !being_read_.contains(source); });
  return lock;
}

SnapshotPtr Snapshots::read(const std::string& source, Lock lock) {
  being_read_.insert(source);
  const std::uint64_t generation = generation_;  // An invalidation during the walk leaves its snapshot invalid.
  Watched* const watched = find_watched(source);
  const bool is_watched = watched != nullptr;
  const bool was_outdated = is_watched && std::exchange(watched->outdated, false);
  lock.unlock();

  if (was_outdated) kLog.trace("ax: contents of {} settled; re-reading", source);
  if (is_watched) observe(source);
  auto tree = capture::is_window_source(source) ? window_walk(desktop_, source) : screen_snapshot(desktop_, source);

  lock.lock();
  SnapshotPtr snapshot = store(source, std::move(tree), generation);
  being_read_.erase(source);
  read_ended_.notify_all();
  lock.unlock();
  notices_.send(source);
  return snapshot;
}

SnapshotPtr Snapshots::store(const std::string& source, std::optional<protocol::AxNode> tree,
                             std::uint64_t generation) {
  auto snapshot = std::make_shared<const Snapshot>(std::move(tree), clock_.now(), ++last_seq_);
  cache_[source] = {snapshot, generation};
  return snapshot;
}

}  // namespace velnor::ax
