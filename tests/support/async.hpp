#pragma once

#include <future>

#include "base/async/task.hpp"
#include "support/testing.hpp"

namespace velnor::testing {

/// Runs a task on a strand and hands its result to the test's thread.
template <class T>
std::future<T> start(const Strand& strand, Task<T> task) {
  std::promise<T> promise;
  auto future = promise.get_future();
  spawn(strand, [](Task<T> awaited, std::promise<T> result) -> Task<> {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(awaited);
      result.set_value();
    } else {
      result.set_value(co_await std::move(awaited));
    }
  }(std::move(task), std::move(promise)));
  return future;
}

/// Ends the test if the result doesn't come.
template <class T>
T await(std::future<T> future) {
  if (future.wait_for(kPatience) != std::future_status::ready) throw std::runtime_error("a task did not finish");
  return future.get();
}

template <class T>
T block_on(const Strand& strand, Task<T> task) {
  return await(start(strand, std::move(task)));
}

}  // namespace velnor::testing
