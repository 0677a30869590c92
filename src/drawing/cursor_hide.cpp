#include "drawing/cursor_hide.hpp"

#include <chrono>
#include <limits>
#include <system_error>

#include "base/thread.hpp"
#include "drawing/log.hpp"

namespace velnor::drawing {
namespace {

constexpr auto kFast = std::chrono::milliseconds(16);
constexpr auto kSlow = std::chrono::milliseconds(100);
constexpr int kFastRounds = 12;
constexpr int kShowBatch = 256;

}  // namespace

CursorHide::~CursorHide() {
  if (keeper_.joinable()) {
    keeper_.request_stop();
    keeper_.join();
  }
  const std::lock_guard lock(mutex_);
  for (; hide_count_ > 0; --hide_count_) hiding_.show();
}

void CursorHide::count_hide() {
  if (hide_count_ < std::numeric_limits<std::uint32_t>::max()) ++hide_count_;
}

std::uint32_t CursorHide::hide_count() const {
  const std::lock_guard lock(mutex_);
  return hide_count_;
}

bool CursorHide::set_hidden(bool hidden) {
  std::unique_lock lock(mutex_);
  if (hidden == hidden_) return hidden;
  if (hidden) {
    if (!hiding_.holds_in_background()) {
      if (!std::exchange(told_, true)) {
        kDrawLog.info(
            "the pointer cannot be hidden: the X server lacks XFixes 4, so a hide would only apply over our "
            "own windows");
      }
      return false;
    }
    if (!hiding_.hide()) return false;
    count_hide();
    hidden_ = true;
    holding_ = true;
    if (!keeper_.joinable()) {
      try {
        keeper_ = start_thread("cursor-keeper", [this](std::stop_token stop) { keep_hidden(stop); });
      } catch (const std::system_error&) {
        kDrawLog.warn("the pointer will be hidden but not kept hidden");
      }
    }
    wake_.notify_all();
    return true;
  }
  hidden_ = false;
  holding_ = false;
  if (hide_count_ > 0) {
    --hide_count_;
    if (!hiding_.show()) kDrawLog.warn("the X server refused to put the pointer back");
  }
  wake_.notify_all();
  return false;
}

void CursorHide::nudge() {
  nudged_.store(true, std::memory_order_relaxed);
  wake_.notify_all();
}

void CursorHide::keep_hidden(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  int fast = 0;
  while (!stop.stop_requested()) {
    while (hidden_ && !stop.stop_requested()) {
      fast = std::max(fast - 1, 0);
      if (nudged_.exchange(false)) fast = kFastRounds;
      // A move or a show cuts the wait short: the pointer is hidden again at once after a move.
      wake_.wait_for(lock, stop, fast > 0 ? kFast : kSlow,
                     [this] { return !hidden_ || nudged_.load(std::memory_order_relaxed); });
      if (hidden_ && hiding_.hide()) count_hide();
    }
    // Shown: give back every hide, a batch at a time, so that a new hide can come in between.
    bool rehidden = false;
    while (hide_count_ > 0 && !stop.stop_requested()) {
      for (int i = 0; i < kShowBatch && hide_count_ > 0; ++i, --hide_count_) hiding_.show();
      if (hide_count_ == 0) break;
      wake_.wait_for(lock, stop, std::chrono::milliseconds(1), [] { return false; });
      if (hidden_) {
        rehidden = true;
        break;
      }
    }
    fast = 0;
    if (rehidden) continue;
    wake_.wait(lock, stop, [this] { return hidden_; });
  }
}

}  // namespace velnor::drawing
