#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace velnor::shell {

/// What a panel was last sent: whether it was wanted, and its state as JSON text.
using PanelState = std::pair<bool, std::string>;

/// Passes a panel's state on only when it differs from the one passed before. Reading and sending both happen under
/// one lock, so that states read on several threads reach the panel in the order they were read, and the last one
/// sent is the newest: a later push of that state is then rightly skipped.
class ChangedOnly {
 public:
  /// `read()` gives the state of now; `send(state)` hands it on.
  template <class Read, class Send>
  void offer(Read&& read, Send&& send) {
    const std::lock_guard lock(mutex_);
    PanelState now = std::forward<Read>(read)();
    if (last_ == now) return;
    last_ = now;
    std::forward<Send>(send)(std::move(now));
  }

 private:
  std::mutex mutex_;
  std::optional<PanelState> last_;
};

}  // namespace velnor::shell
