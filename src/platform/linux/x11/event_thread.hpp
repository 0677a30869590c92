#pragma once

#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/guarded.hpp"
#include "base/subscription.hpp"

#include "platform/linux/x11/connection.hpp"

namespace velnor::platform::x11 {

/// A thread that owns a connection, hands its events to a handler, and runs
/// other threads' work on it in between. It sleeps while there is neither.
/// Events selected on the connection before it is handed over are not lost.
class EventThread {
 public:
  using Handler = std::move_only_function<void(Connection&, XEvent&)>;
  using Work = std::move_only_function<void(Connection&)>;

  EventThread(std::string name, Connection connection, Handler handler);
  /// Finishes the work already posted.
  ~EventThread();

  void post(Work work);

  /// Posts `work` and waits for its result. Not for the handler's own use.
  template <class F>
  auto call(F work) {
    std::packaged_task<std::invoke_result_t<F, Connection&>(Connection&)> task(std::move(work));
    auto result = task.get_future();
    post(std::move(task));
    return result.get();
  }

 private:
  void run(const std::stop_token& stop);
  void run_posted_work();

  Connection connection_;
  Handler handler_;
  Guarded<std::vector<Work>> posted_;
  std::jthread thread_;
};

/// An event thread that runs for as long as the subscription lives. The handler must not end it.
Subscription listen(std::string name, Connection connection, EventThread::Handler handler);

}  // namespace velnor::platform::x11
