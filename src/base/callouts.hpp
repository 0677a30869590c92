#pragma once

namespace velnor {

/// Marks a stretch in which this thread holds a lock that a listener may take again: a listener called from here
/// would wait for its own thread. While one lives on a thread, every `Signal` emitted on that thread ends the program
/// with a message instead, so that the mistake shows on the first run rather than as a rare freeze.
class [[nodiscard]] NoCallouts {
 public:
  NoCallouts();
  ~NoCallouts();
  NoCallouts(const NoCallouts&) = delete;
  NoCallouts& operator=(const NoCallouts&) = delete;
};

/// Called before listeners are: ends the program when this thread is inside a `NoCallouts`.
void check_may_call_out();

}  // namespace velnor
