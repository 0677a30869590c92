#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/pointer_hiding.hpp"

namespace velnor::drawing {

/// Keeps the system pointer hidden while the host draws one of its own. Once hidden, the thread "cursor-keeper"
/// hides it again every 100 ms, and at once and then every 16 ms for a while after the pointer moved, since programs
/// that set their own pointer may show it again; when the pointer is shown, it balances every hide it made. Any
/// thread.
class CursorHide {
 public:
  explicit CursorHide(platform::PointerHiding& hiding) : hiding_(hiding) {}
  /// Gives the pointer back.
  ~CursorHide();

  /// Whether the pointer is hidden after the call.
  bool set_hidden(bool hidden);
  /// The pointer moved: hide again often for a while. Takes no lock.
  void nudge();
  bool holding() const { return holding_.load(std::memory_order_relaxed); }
  /// Hides not yet balanced by a show.
  std::uint32_t hide_count() const;

 private:
  void keep_hidden(std::stop_token stop);
  void count_hide();

  platform::PointerHiding& hiding_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  bool hidden_ = false;
  std::uint32_t hide_count_ = 0;
  bool told_ = false;
  std::atomic<bool> holding_ = false;
  std::atomic<bool> nudged_ = false;
  /// Last: joined before the rest goes.
  std::jthread keeper_;
};

}  // namespace velnor::drawing
