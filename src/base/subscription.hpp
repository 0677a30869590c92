#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velnor {

/// Keeps a callback registered. Once it is reset or destroyed, the callback is not running on any other thread and
/// never runs again, so the callback may safely capture its owner: declare the subscription as the last member.
///
/// Ending it waits for a call in progress, so don't hold a lock that the callback takes. Ending it from inside its own
/// callback is fine.
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::move_only_function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept;
  Subscription& operator=(Subscription&& other) noexcept;
  ~Subscription() { reset(); }

  void reset();
  explicit operator bool() const { return static_cast<bool>(cancel_); }

 private:
  std::move_only_function<void()> cancel_;
};

/// Lets calls through until it is closed. This is what makes a `Subscription`'s promise true.
class CallGate {
 public:
  template <class F>
  void call(F&& function) {
    if (!enter()) return;
    const std::unique_ptr<CallGate, Leave> inside(this);
    std::forward<F>(function)();
  }

  /// Waits for the calls that other threads are making.
  void close();

 private:
  struct Leave {
    void operator()(CallGate* gate) const;
  };
  bool enter();

  std::mutex mutex_;
  std::condition_variable left_;
  std::vector<std::thread::id> callers_;
  bool closed_ = false;
};

}  // namespace velnor
