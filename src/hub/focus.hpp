#pragma once

#include <thread>

#include "base/guarded.hpp"
#include "hub/channels.hpp"

namespace velnor::hub {

class HostSwitches;
struct Context;

/// Follows which text field has the keyboard focus while remote input is on, and sends changes on `Channels::focus`.
class FocusWatcher {
 public:
  FocusWatcher(Context& context, HostSwitches& switches) : context_(context), switches_(switches) {}

  /// Starts the thread that calls `poll`. Call it once.
  void start_focus_watcher();
  /// One look at the focus. One thread at a time.
  void poll();

  /// As the last look found it, also where that was too small a change to send.
  FocusInfo focused_field() const { return latest_.copy(); }

 private:
  Context& context_;
  HostSwitches& switches_;
  Guarded<FocusInfo> latest_;
  FocusInfo sent_;
  std::jthread thread_;
};

}  // namespace velnor::hub
