#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "capture/frame.hpp"

namespace velnor::capture {

/// Hands frames from one producer to one consumer. When the consumer falls behind, the oldest frame is dropped: a late
/// picture is worse than none.
class FrameQueue {
 public:
  static constexpr std::size_t kCapacity = 8;

  /// Never blocks. Does nothing once the queue is closed.
  void push(FramePtr frame);
  /// Waits for the oldest frame. Null once the queue is closed and empty.
  FramePtr pop();
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<FramePtr> frames_;
  bool closed_ = false;
};

}  // namespace velnor::capture
