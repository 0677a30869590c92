#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <variant>

#include "base/signal.hpp"

namespace velnor {

/// A receiver fell behind, and this many of the oldest values are lost to it.
struct Lagged {
  std::uint64_t missed = 0;
};

/// Sends each value to every receiver, keeping only the newest `capacity` of them: a slow receiver is told that it
/// lagged and delays nobody. `Broadcast<>` carries bare notices. Any thread may send or subscribe.
template <class T = std::monostate>
class Broadcast {
  struct Ring {
    std::deque<T> values;
    std::uint64_t end = 0;  // Position after the newest value.
  };

 public:
  /// Sees what is sent after it was made. One thread at a time may use it, and it may outlive the channel.
  class Receiver {
   public:
    using Item = std::variant<T, Lagged>;

    /// Never blocks. After `Lagged`, receiving goes on with the oldest value still kept.
    std::optional<Item> try_recv() {
      const auto ring = ring_->lock();
      const std::uint64_t begin = ring->end - ring->values.size();
      if (next_ < begin) return Item(Lagged{begin - std::exchange(next_, begin)});
      if (next_ == ring->end) return std::nullopt;
      return Item(std::in_place_index<0>, ring->values[next_++ - begin]);
    }

    /// Skips all that is waiting, and says whether there was anything.
    bool drain() {
      const std::uint64_t end = ring_->lock()->end;
      return std::exchange(next_, end) != end;
    }

   private:
    friend Broadcast;
    Receiver(std::shared_ptr<Guarded<Ring>> ring, Subscription wake)
        : ring_(std::move(ring)), next_(ring_->lock()->end), wake_(std::move(wake)) {}

    std::shared_ptr<Guarded<Ring>> ring_;
    std::uint64_t next_;
    Subscription wake_;
  };

  explicit Broadcast(std::size_t capacity = 16) : capacity_(capacity) {}

  void send(T value = {}) {
    {
      const auto ring = ring_->lock();
      if (ring->values.size() == capacity_) ring->values.pop_front();
      ring->values.push_back(std::move(value));
      ++ring->end;
    }
    sent_.emit();
  }

  /// `wake` runs on the sender's thread after each send. It should only rouse whoever owns the receiver.
  Receiver subscribe(std::function<void()> wake = [] {}) const { return {ring_, sent_.connect(std::move(wake))}; }

 private:
  std::size_t capacity_;
  std::shared_ptr<Guarded<Ring>> ring_ = std::make_shared<Guarded<Ring>>();
  Signal<> sent_;
};

}  // namespace velnor
