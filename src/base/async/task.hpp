#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/async/runtime.hpp"
#include "base/clock.hpp"
#include "base/result.hpp"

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

namespace detail {
template <class R>
inline constexpr bool kIsResult = false;
template <class T>
inline constexpr bool kIsResult<Result<T, Error>> = true;
}  // namespace detail

/// What an exception says, for one that has been caught.
std::string describe_failure(const std::exception_ptr& failure);

/// Calls `function` on the blocking pool. A cancelled wait leaves the call running, so it must own what it uses. An
/// exception that escapes the call never ends the pool's thread: a `Result` becomes "the blocking task failed: …",
/// and anything else is thrown again in the waiting coroutine.
template <class F, class R = std::invoke_result_t<F&>>
Task<R> run_blocking(Runtime& runtime, F function) {
  struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<R>, std::monostate, R>> value;
    std::exception_ptr failure;
  };
  const Notify done;
  const auto outcome = std::make_shared<Outcome>();
  runtime.post_blocking([function = std::move(function), outcome, done]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        function();
      } else {
        outcome->value.emplace(function());
      }
    } catch (...) {
      outcome->failure = std::current_exception();
    }
    done.notify();
  });
  co_await done.wait();
  if (outcome->failure) {
    if constexpr (detail::kIsResult<R>) {
      co_return R(fail("the blocking task failed: {}", describe_failure(outcome->failure)));
    } else {
      std::rethrow_exception(outcome->failure);
    }
  }
  if constexpr (!std::is_void_v<R>) co_return std::move(*outcome->value);
}

}  // namespace velnor
