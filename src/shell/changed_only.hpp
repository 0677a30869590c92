#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/callouts.hpp"

namespace velnor::shell {

/// What a panel was last sent: whether it was wanted, and its state as JSON text.
using PanelState = std::pair<bool, std::string>;

/// Passes a panel's state on only when it differs from the one passed before.
///
/// A state is read with no lock held: reading it asks other parts of the program, and one of them may announce a
/// change on the way, whose listener pushes again from this same thread. Each read is numbered before it starts
/// instead, and a state whose read began before that of one already passed on (or skipped as the same) is dropped.
/// So the last state sent is the one read last, and a later push of that state is rightly skipped.
class ChangedOnly {
 public:
  /// The number of a read that is about to begin. Take it before anything that the state is made of is read.
  std::uint64_t ticket() { return tickets_.fetch_add(1, std::memory_order_acq_rel) + 1; }

  /// `read()` gives the state of now; `send(state)` hands it on.
  template <class Read, class Send>
  void offer(Read&& read, Send&& send) {
    const std::uint64_t number = ticket();
    offer(number, std::forward<Read>(read)(), std::forward<Send>(send));
  }

  /// The state that a read numbered `number` gave. `send` runs under the lock that keeps states in the order they were
  /// read, so it may only queue the state, as a post to the main loop does: it must emit nothing.
  template <class Send>
  void offer(std::uint64_t number, PanelState now, Send&& send) {
    const std::lock_guard lock(mutex_);
    if (number < newest_) return;
    newest_ = number;
    if (last_ == now) return;
    last_ = now;
    const NoCallouts quiet;
    std::forward<Send>(send)(std::move(now));
  }

 private:
  std::atomic<std::uint64_t> tickets_ = 0;
  std::mutex mutex_;
  std::uint64_t newest_ = 0;
  std::optional<PanelState> last_;
};

}  // namespace velnor::shell
