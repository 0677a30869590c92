#include "platform/linux/x11/event_thread.hpp"

#include <utility>

#include "base/thread.hpp"

namespace velnor::platform::x11 {

EventThread::EventThread(std::string name, Connection connection, Handler handler)
    : connection_(std::move(connection)),
      handler_(std::move(handler)),
      thread_(start_thread(std::move(name), [this](const std::stop_token& stop) { run(stop); })) {}

EventThread::~EventThread() = default;

void EventThread::post(Work work) {
  posted_.lock()->push_back(std::move(work));
  connection_.wake();
}

void EventThread::run(const std::stop_token& stop) {
  const std::stop_callback wake_to_stop(stop, [this] { connection_.wake(); });
  while (!stop.stop_requested()) {
    connection_.wait_for_events();
    run_posted_work();
    // One event a turn, so that a flood of them starves neither the work nor a stop.
    if (auto event = connection_.next_event()) handler_(connection_, *event);
  }
  run_posted_work();
}

void EventThread::run_posted_work() {
  for (Work& work : posted_.exchange({})) work(connection_);
}

Subscription listen(std::string name, Connection connection, EventThread::Handler handler) {
  auto thread = std::make_unique<EventThread>(std::move(name), std::move(connection), std::move(handler));
  return Subscription([thread = std::move(thread)]() mutable { thread.reset(); });
}

}  // namespace velnor::platform::x11
