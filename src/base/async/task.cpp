#include "base/async/task.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/logging.hpp"
#include "base/utility.hpp"

namespace velnor {
namespace {

constexpr logging::Logger kLog{"velnor::runtime"};

void report(const std::exception_ptr& escaped) try {
  if (escaped) std::rethrow_exception(escaped);
} catch (const std::exception& exception) {
  const auto* system = dynamic_cast<const boost::system::system_error*>(&exception);
  if (system == nullptr || system->code() != asio::error::operation_aborted) {
    kLog.error("a task failed: {}", exception.what());
  }
}

}  // namespace

std::string describe_failure(const std::exception_ptr& failure) try {
  std::rethrow_exception(failure);
} catch (const std::exception& exception) {
  return exception.what();
} catch (...) {
  return "an exception of an unknown type";
}

Strand make_strand(Runtime& runtime) { return asio::make_strand(runtime.io()); }

void spawn(const Strand& strand, Task<> task) { asio::co_spawn(strand, std::move(task), &report); }

Subscription spawn_cancellable(const Strand& strand, Task<> task) {
  // The signal is not thread-safe, so both attaching to it and emitting it happen on the strand.
  const auto signal = std::make_shared<asio::cancellation_signal>();
  asio::post(strand, [strand, signal, task = std::move(task)]() mutable {
    asio::co_spawn(strand, std::move(task),
                   asio::bind_cancellation_slot(signal->slot(), [signal](std::exception_ptr e) { report(e); }));
  });
  return Subscription([strand, weak = std::weak_ptr(signal)] {
    if (auto running = weak.lock()) asio::post(strand, [running] { running->emit(asio::cancellation_type::all); });
  });
}

/// The waiter sleeps on a timer that never expires. That way the runtime, not this state, owns the suspended
/// coroutine, and can cancel or destroy it.
struct Notify::State {
  std::mutex mutex;
  bool pending = false;
  std::shared_ptr<asio::steady_timer> waiter;
};

Notify::Notify() : state_(std::make_shared<State>()) {}

void Notify::notify() const {
  const std::lock_guard lock(state_->mutex);
  state_->pending = true;
  if (auto timer = std::move(state_->waiter)) {
    const auto strand = timer->get_executor();
    asio::post(strand, [timer = std::move(timer)] { timer->cancel(); });
  }
}

Task<> Notify::wait() const { return wait_on(state_); }

Task<> Notify::wait_on(std::shared_ptr<State> state) {
  const auto timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor, Instant::max());
  const ScopeExit leave([&] {
    const std::lock_guard lock(state->mutex);
    state->waiter.reset();
  });
  while (true) {
    {
      const std::lock_guard lock(state->mutex);
      if (std::exchange(state->pending, false)) co_return;
      state->waiter = timer;
    }
    co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

Task<> sleep_for(Clock& clock, Duration duration) {
  const Notify due;
  const Subscription timer = clock.call_after(duration, [due] { due.notify(); });
  co_await due.wait();
}

Task<bool> with_timeout(Clock& clock, Duration limit, Task<> task) {
  const Strand strand = co_await asio::this_coro::executor;
  const auto [order, task_failure, timer_failure] =
      co_await asio::experimental::make_parallel_group(asio::co_spawn(strand, std::move(task), asio::deferred),
                                                       asio::co_spawn(strand, sleep_for(clock, limit), asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  // Unless the timer ran out first, the task failed by itself or the caller was cancelled.
  const bool timed_out = order[0] == 1 && !timer_failure;
  if (!timed_out && task_failure) std::rethrow_exception(task_failure);
  co_return !timed_out;
}

}  // namespace velnor
