#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/async/mailbox.hpp"
#include "base/clock.hpp"
#include "base/guarded.hpp"
#include "base/result.hpp"
#include "base/signal.hpp"
#include "hub/ports.hpp"

/// The two capture feeds that agents follow: a stream that stays open (`/watch`) and a queue that is asked again and
/// again (`/poll`). Both carry event lines, such as the one of `capture_line`. Any thread may use them.
namespace velnor::watch {

using hub::WatcherInfo;

/// "CAPTURE captures=<n> dir="…" … ts=<now>".
std::string capture_line(const std::vector<std::string>& folders, WallTime now);
std::string capture_line(const std::vector<std::string>& folders);

/// The connected watch streams. Each has a mailbox that its stream reads; removing it closes that, which ends the
/// stream.
class WatchHub {
 public:
  explicit WatchHub(Clock& clock) : clock_(clock) {}

  /// Called after a watcher connects, disconnects or is ended, with no lock held.
  void set_on_change(std::function<void()> on_change);

  struct Connected {
    std::uint64_t id = 0;
    Mailbox<std::string> lines;
  };
  Connected connect(std::string name);
  /// The stream has gone. Nothing happens if it was ended already.
  void disconnect(std::uint64_t id);

  bool has_watchers() const;
  /// Gives how many watchers got the line.
  std::size_t emit(const std::string& line) const;
  /// By id.
  std::vector<WatcherInfo> list() const;
  bool terminate(std::uint64_t id);
  /// The newest.
  std::optional<std::string> watcher_name() const;

 private:
  struct Watcher {
    WatcherInfo info;
    Mailbox<std::string> lines;
  };
  bool remove(std::uint64_t id);
  void changed() const;

  Clock& clock_;
  Guarded<std::function<void()>> on_change_;
  Guarded<std::map<std::uint64_t, Watcher>> watchers_;
  std::uint64_t next_id_ = 1;  // Under the lock of `watchers_`.
};

}  // namespace velnor::watch

namespace velnor::poll {

using hub::PollSessionInfo;

/// Why a session's lines can't be read.
enum class Gone {
  /// No such session: it was never made, its agent stopped it, it went unasked too long, or the program restarted.
  unknown,
  /// The operator stopped it. Its agent hears so once, at its next ask.
  stopped_by_operator,
};

/// Long-poll sessions: each keeps the lines that came since it was last asked. One left alone for half an hour is
/// dropped.
class PollHub {
 public:
  static constexpr Duration kIdleLimit = 1800s;
  /// At most this many lines wait for one session; older ones go first.
  static constexpr std::size_t kMaxQueued = 1000;

  explicit PollHub(Clock& clock) : clock_(clock) {}

  /// Called when sessions are created, stopped or expire, with no lock held.
  void set_on_change(std::function<void()> on_change);

  /// Gives the new session's id.
  std::string create(std::string name);
  /// Takes what has queued, maybe nothing. It doesn't wait: a long poll waits for `on_arrival`.
  Result<std::vector<std::string>, Gone> take(const std::string& id);
  /// Called, with no lock held, when a line is queued, a session is stopped, or the hub is closed.
  Subscription on_arrival(std::function<void()> listener) const { return arrival_.connect(std::move(listener)); }
  /// By its agent, which knows the id.
  bool stop(const std::string& id);
  /// By the operator, who knows the number from `list`.
  bool stop_number(std::uint64_t number);
  /// Every long poll answers now, and later ones at once: the program is quitting.
  void close();
  bool closed() const;

  bool has_sessions();
  /// Gives the number of live sessions.
  std::size_t enqueue(const std::string& line);
  std::optional<std::string> session_name();
  /// By number.
  std::vector<PollSessionInfo> list();

 private:
  struct Session {
    PollSessionInfo info;
    std::deque<std::string> lines;
    Instant last_asked;
  };
  struct Table {
    std::map<std::string, Session> sessions;
    /// The sessions that the operator stopped and whose agents haven't asked since, with when.
    std::map<std::string, Instant> stopped;
    std::uint64_t created = 0;
    bool closed = false;
  };

  /// Under the lock; true when any was dropped.
  bool drop_idle(Table& table) const;
  /// Gives what `read` gives of the table, under the lock and after the idle sessions went; tells of those after it,
  /// with no lock held.
  template <class Read>
  auto read_live(Read read);
  void changed() const;

  Clock& clock_;
  Guarded<std::function<void()>> on_change_;
  mutable std::mutex mutex_;
  Table table_;  // Under `mutex_`.
  Signal<> arrival_;
};

}  // namespace velnor::poll

namespace velnor::watch {

/// Both feeds, as the rest of the host asks about them.
class Followers final : public hub::WatcherRoster {
 public:
  /// Both outlive it.
  Followers(const WatchHub& watchers, poll::PollHub& polls) : watchers_(watchers), polls_(polls) {}

  std::vector<WatcherInfo> watcher_list() const override { return watchers_.list(); }
  std::vector<poll::PollSessionInfo> poll_session_list() const override { return polls_.list(); }
  std::optional<std::string> follower_name() const override;

 private:
  const WatchHub& watchers_;
  poll::PollHub& polls_;
};

}  // namespace velnor::watch
