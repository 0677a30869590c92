#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <optional>
#include <utility>
#include <variant>

#include "base/async/runtime.hpp"
#include "base/clock.hpp"

/// Coroutines. Each runs on a strand, and every wait here honours Asio's cancellation, which unwinds the coroutine.
/// A coroutine's parameters are copied into its frame, but a lambda's captures are not: pass what it needs by value.
namespace velnor {

namespace asio = boost::asio;

template <class T = void>
using Task = asio::awaitable<T>;
using Strand = asio::any_io_executor;

Strand make_strand(Runtime& runtime);

/// Runs a task by itself. An exception that escapes it is logged.
void spawn(const Strand& strand, Task<> task);

/// Like `spawn`, but ending the subscription cancels the task. It doesn't wait: the task unwinds later, on its strand.
Subscription spawn_cancellable(const Strand& strand, Task<> task);

/// Wakes one coroutine from any thread. A notice that comes before the wait is kept; several count as one. Copies share
/// one state.
class Notify {
 public:
  Notify();

  void notify() const;
  Task<> wait() const;

 private:
  struct State;
  static Task<> wait_on(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
};

Task<> sleep_for(Clock& clock, Duration duration);

/// Runs `task`, cancelling it if it takes too long. Returns whether it finished.
Task<bool> with_timeout(Clock& clock, Duration limit, Task<> task);

namespace detail {
template <class T>
Task<> store_result(Task<T> task, std::optional<T>& result) {
  result.emplace(co_await std::move(task));
}
}  // namespace detail

/// Empty when the task took too long.
template <class T>
Task<std::optional<T>> with_timeout(Clock& clock, Duration limit, Task<T> task) {
  std::optional<T> result;
  co_await with_timeout(clock, limit, detail::store_result(std::move(task), result));
  co_return result;
}

/// Calls `function` on the blocking pool. A cancelled wait leaves the call running, so it must own what it uses.
template <class F, class R = std::invoke_result_t<F&>>
Task<R> run_blocking(Runtime& runtime, F function) {
  const Notify done;
  const auto result = std::make_shared<std::optional<std::conditional_t<std::is_void_v<R>, std::monostate, R>>>();
  runtime.post_blocking([function = std::move(function), result, done]() mutable {
    if constexpr (std::is_void_v<R>) {
      function();
    } else {
      result->emplace(function());
    }
    done.notify();
  });
  co_await done.wait();
  if constexpr (!std::is_void_v<R>) co_return std::move(**result);
}

}  // namespace velnor
