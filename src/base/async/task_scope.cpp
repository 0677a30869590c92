#include "base/async/task_scope.hpp"

#include <condition_variable>
#include <list>
#include <mutex>

namespace velnor {

struct TaskScope::State {
  /// One for each running task, which ending it cancels.
  using Entries = std::list<Subscription>;

  /// Travels with a task, and takes it off the list however it ends: also when the runtime destroys it unfinished.
  struct Running {
    Running(std::shared_ptr<State> owner, Entries::iterator own_entry, Task<> body)
        : scope(std::move(owner)), entry(own_entry), task(std::move(body)) {}
    ~Running() {
      task.reset();
      Entries ended;
      const std::lock_guard lock(scope->mutex);
      ended.splice(ended.end(), scope->entries, entry);
      scope->shrunk.notify_all();
    }

    std::shared_ptr<State> scope;
    Entries::iterator entry;
    std::optional<Task<>> task;
  };

  static Task<> run(std::unique_ptr<Running> running) { co_await std::move(*running->task); }

  std::mutex mutex;
  std::condition_variable shrunk;
  Entries entries;
  bool closed = false;
};

TaskScope::TaskScope() : state_(std::make_shared<State>()) {}

TaskScope::~TaskScope() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->closed = true;
    for (Subscription& entry : state_->entries) entry.reset();
  }
  join();
}

void TaskScope::spawn(const Strand& strand, Task<> task) {
  const std::lock_guard lock(state_->mutex);
  if (state_->closed) return;
  const auto entry = state_->entries.emplace(state_->entries.end());
  *entry = spawn_cancellable(strand, State::run(std::make_unique<State::Running>(state_, entry, std::move(task))));
}

void TaskScope::join() {
  std::unique_lock lock(state_->mutex);
  state_->closed = true;
  state_->shrunk.wait(lock, [this] { return state_->entries.empty(); });
}

std::size_t TaskScope::size() const {
  const std::lock_guard lock(state_->mutex);
  return state_->entries.size();
}

}  // namespace velnor
