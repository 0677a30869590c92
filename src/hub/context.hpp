#pragma once

#include <string>

#include "base/async/worker_pool.hpp"
#include "base/clock.hpp"
#include "base/time_text.hpp"
#include "hub/channels.hpp"
#include "hub/events.hpp"
#include "hub/ports.hpp"
#include "store/store.hpp"

namespace velnor::hub {

/// What the hub's components all stand on. Nothing outside the hub sees it.
struct Context {
  Context(Clock& time, store::Store& database) : clock(time), store(database) {}

  std::string now_text() const { return to_rfc3339(clock.wall()); }
  std::int64_t expires_in_ms(std::chrono::seconds lifetime) const { return to_unix_ms(clock.wall() + lifetime); }

  /// Brings the Settings window up and hands it a question for the operator.
  void ask_operator(std::string_view event, const auto& question) {
    ports.settings_window.call(&SettingsWindow::show_for_operator);
    events.emit(event, question);
  }

  void announce_permissions_changed() {
    events.emit("permissions:changed");
    channels.permissions_changed.send();
  }

  Clock& clock;
  store::Store& store;
  Events events;
  Channels channels;
  Ports ports;
  /// For calls through `ports` that block, when the hub is on a timer's or the operator's thread.
  WorkerPool workers{"velnor-hub", 4};
};

}  // namespace velnor::hub
