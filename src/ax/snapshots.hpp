#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "ax/desktop.hpp"
#include "base/async/worker_pool.hpp"
#include "base/broadcast.hpp"
#include "protocol/records.hpp"

namespace velnor::ax {

struct Snapshot {
  /// Absent when the source could not be read.
  std::optional<protocol::AxNode> tree;
  Instant read_at;
  /// Rises with every snapshot, of whichever source.
  std::uint64_t seq = 0;
};

using SnapshotPtr = std::shared_ptr<const Snapshot>;

/// Keeps a source watched. It must not outlive the `Snapshots` that gave it.
using Interest = Subscription;

/// One tree for each source, shared by all its readers. A source is read by one thread at a time, and different
/// sources side by side. A watched source is read again, and announced, whenever it changes. Safe on any thread.
class Snapshots {
 public:
  Snapshots(Desktop desktop, Clock& clock) : desktop_(desktop), clock_(clock) {}

  Interest watch(const std::string& source);
  /// Names the source of every new snapshot.
  const Broadcast<std::string>& notices() const { return notices_; }

  /// The cached snapshot, unless it was invalidated. Never blocks; its age plays no part.
  SnapshotPtr valid(const std::string& source) const;
  /// The valid snapshot, or else a new one. Blocks.
  SnapshotPtr current(const std::string& source);
  /// A snapshot that was begun after this call. Blocks.
  SnapshotPtr refetch(const std::string& source);
  /// Replaces a source's snapshot, if it has one, with a tree that was read elsewhere.
  void offer(const std::string& source, std::optional<protocol::AxNode> tree);

  void invalidate();
  /// Invalidates every snapshot and has the watched sources read again.
  void changed();
  /// Has a watched source read again once such notices have paused, or have gone on for too long.
  void content_changed(const std::string& source);

 private:
  struct Cached {
    SnapshotPtr snapshot;
    std::uint64_t generation = 0;
  };
  struct Burst {
    Instant first;
    Instant last;
  };
  struct Watched {
    std::size_t count = 0;
    /// Its contents changed after the last read began.
    bool outdated = false;
    bool refresh_queued = false;
    std::optional<Burst> burst;
    // Their callbacks take the mutex, so these are only ever ended without it.
    Subscription timer;
    std::vector<Subscription> observers;
  };
  using Lock = std::unique_lock<std::mutex>;

  void unwatch(const std::string& source);
  void observe(const std::string& source);
  bool is_being_read(const std::string& source) const;
  void settle(const std::string& source);
  void refresh(const std::string& source);

  // These are called with the mutex held.
  SnapshotPtr find_valid(const std::string& source) const;
  Watched* find_watched(const std::string& source);
  [[nodiscard]] Subscription arm(const std::string& source, Watched& watched, Duration delay);
  void queue_refresh(const std::string& source, Watched& watched);
  Lock await_turn(const std::string& source);
  SnapshotPtr read(const std::string& source, Lock lock);
  SnapshotPtr store(const std::string& source, std::optional<protocol::AxNode> tree, std::uint64_t generation);

  Desktop desktop_;
  Clock& clock_;
  Broadcast<std::string> notices_{32};

  mutable std::mutex mutex_;
  std::condition_variable read_ended_;
  std::set<std::string> being_read_;
  std::map<std::string, Cached> cache_;
  std::map<std::string, Watched> watched_;
  std::uint64_t generation_ = 0;
  std::uint64_t last_seq_ = 0;

  WorkerPool refreshers_{"ax-refresh", 16};
};

}  // namespace velnor::ax
