#pragma once

#include <mutex>
#include <utility>

namespace velnor {

/// A value that can only be reached with its lock held: `table_.lock()->erase(id);`
template <class T>
class Guarded {
 public:
  template <class U>
  class [[nodiscard]] Access {
   public:
    Access(std::mutex& mutex, U& value) : lock_(mutex), value_(value) {}
    U* operator->() const { return &value_; }
    U& operator*() const { return value_; }

   private:
    std::lock_guard<std::mutex> lock_;
    U& value_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  Access<T> lock() { return {mutex_, value_}; }
  Access<const T> lock() const { return {mutex_, value_}; }

  T copy() const { return *lock(); }
  /// Returns the old value, so that it is destroyed outside the lock.
  T exchange(T value) { return std::exchange(*lock(), std::move(value)); }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace velnor
