#pragma once

#include <memory>
#include <string>

#include "base/work_queue.hpp"
#include "captures/reading.hpp"
#include "captures/sidecar.hpp"
#include "captures/store.hpp"

namespace velnor::captures::capture_edit {

/// The thread "capture-ax-join": waits, one capture at a time in the order they came, for each new capture's
/// accessibility pass to end, and adds it to the capture's edit record. Ending it stops the wait in hand and joins.
class AxJoin {
 public:
  AxJoin();

  /// Never waits. A capture that can't be queued is logged and keeps no windows.
  void queue(const CaptureStore& store, std::string_view id, std::shared_ptr<annot::AxJob> job);

 private:
  struct Item {
    CaptureStore store;
    std::string id;
    std::shared_ptr<annot::AxJob> job;
  };

  WorkQueue<Item> queue_;
};

/// What the store does once a new screenshot is whole: keeps it editable, then has its windows joined and, unless it
/// is a typeset code sheet, its text read and described.
CaptureStore::Retention retention(Reading& reading, AxJoin& join);

}  // namespace velnor::captures::capture_edit
