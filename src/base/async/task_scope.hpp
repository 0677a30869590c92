#pragma once

#include <memory>

#include "base/async/task.hpp"

namespace velnor {

/// Owns running tasks, so that they may refer to the scope's owner: declare it as the last member. Destroying it
/// cancels them and waits until they have unwound, which must not happen on one of the runtime's I/O threads.
class TaskScope {
 public:
  TaskScope();
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;
  ~TaskScope();

  /// From any thread. Once the scope is being joined or destroyed, the task is dropped unstarted.
  void spawn(const Strand& strand, Task<> task);

  /// Waits for the tasks to finish by themselves.
  void join();

  std::size_t size() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace velnor
