#pragma once

#include <string_view>

#include "base/callouts.hpp"
#include "base/json.hpp"
#include "base/signal.hpp"

namespace velnor::hub {

/// Named events for the user interface: the pages, and listeners inside the process such as the tray. An event that
/// nobody listens to is dropped, never queued.
class Events {
 public:
  /// Runs on the emitting thread, which may be any. `payload` is JSON text.
  using Listener = std::function<void(std::string_view name, std::string_view payload)>;

  Subscription listen(Listener listener) { return signal_.connect(std::move(listener)); }

  void emit(std::string_view name) const { signal_.emit(name, "null"); }
  void emit(std::string_view name, const auto& payload) const {
    check_may_call_out();
    if (!signal_.empty()) signal_.emit(name, json::write(payload));
  }

 private:
  Signal<std::string_view, std::string_view> signal_;
};

/// The payload of every event that announces a switch.
struct SwitchChanged {
  bool enabled = false;
  JSON_FIELDS(enabled)
};

}  // namespace velnor::hub
