#include "capture/stream/frame_queue.hpp"

namespace velnor::capture {

void FrameQueue::push(FramePtr frame) {
  {
    const std::scoped_lock lock(mutex_);
    if (closed_) return;
    if (frames_.size() == kCapacity) frames_.pop_front();
    frames_.push_back(std::move(frame));
  }
  changed_.notify_one();
}

FramePtr FrameQueue::pop() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || !frames_.empty(); });
  if (frames_.empty()) return nullptr;
  FramePtr frame = std::move(frames_.front());
  frames_.pop_front();
  return frame;
}

void FrameQueue::close() {
  {
    const std::scoped_lock lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace velnor::capture
