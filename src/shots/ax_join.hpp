#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "ax/shot.hpp"
#include "captures/store.hpp"

namespace velnor::shots {

/// Adds each stored capture's interface elements to its edit record once they have been read, one capture after
/// another, on its thread "capture-ax-join".
class AxJoin {
 public:
  AxJoin();
  ~AxJoin();

  void add(const captures::CaptureStore& store, std::string id, ax::shot::Job job);

 private:
  struct Entry {
    captures::CaptureStore store;
    std::string id;
    ax::shot::Job job;
  };

  void run(std::stop_token stop);
  static void record(const Entry& entry);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Entry> queue_;
  std::jthread worker_;
};

}  // namespace velnor::shots
