#include "shots/ax_join.hpp"

#include "base/logging.hpp"
#include "base/thread.hpp"
#include "captures/capture_edit.hpp"

namespace velnor::shots {
namespace {

constexpr logging::Logger kLog{"velnor::shots"};

}  // namespace

AxJoin::AxJoin() : worker_(start_thread("capture-ax-join", [this](std::stop_token stop) { run(stop); })) {}

AxJoin::~AxJoin() {
  worker_.request_stop();
  wake_.notify_all();
}

void AxJoin::add(const captures::CaptureStore& store, std::string id, ax::shot::Job job) {
  {
    const std::scoped_lock lock(mutex_);
    queue_.push_back({store, std::move(id), std::move(job)});
  }
  wake_.notify_all();
}

void AxJoin::run(std::stop_token stop) {
  while (true) {
    std::optional<Entry> entry;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait(lock, stop, [&] { return !queue_.empty(); })) return;
      entry.emplace(std::move(queue_.front()));
      queue_.pop_front();
    }
    record(*entry);
  }
}

void AxJoin::record(const Entry& entry) {
  const auto pass = entry.job.wait();
  if (!pass) return;
  const auto lock = entry.store.lock_records();
  auto edit = captures::capture_edit::read_record(entry.store, entry.id);
  if (!edit) return;
  edit->ax = *pass;
  if (auto written = captures::capture_edit::write_record(entry.store, entry.id, *edit); !written) {
    kLog.warn("capture {}: windows not recorded: {}", entry.id, written.error());
  } else {
    kLog.info("capture {}: recorded {} window(s)", entry.id, pass->windows.size());
  }
}

}  // namespace velnor::shots
