#pragma once

#include <future>

#include "platform/shell.hpp"

namespace velnor::testing {

/// Runs `work` on the shell's main thread and waits for its value, for a case that runs on a thread of its own.
template <class F>
auto on_main(platform::Shell& shell, F work) {
  std::packaged_task<std::invoke_result_t<F>()> task(std::move(work));
  auto result = task.get_future();
  shell.post(std::move(task));
  return result.get();
}

}  // namespace velnor::testing
