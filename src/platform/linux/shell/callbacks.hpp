#pragma once

#include <glib-object.h>

#include <functional>

namespace velnor::platform::gtk {

/// Connects a lambda without captures, whose last parameter is `data`. `data` must outlive the connection.
template <class Lambda, class Data>
void connect(gpointer instance, const char* signal, Data* data, Lambda lambda) {
  g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(+lambda), data, nullptr, GConnectFlags{});
}

/// Connects a function, which the instance then owns, to a signal without arguments.
inline void connect(gpointer instance, const char* signal, std::function<void()> action) {
  using Action = decltype(action);
  const auto call = +[](gpointer, Action* stored) { (*stored)(); };
  const auto destroy = [](gpointer stored, GClosure*) { delete static_cast<Action*>(stored); };
  g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(call), new Action(std::move(action)), destroy,
                        GConnectFlags{});
}

/// Queues a job for the main loop, from any thread.
inline void post(std::move_only_function<void()> job) {
  using Job = decltype(job);
  const auto call = [](gpointer stored) -> gboolean {
    (*static_cast<Job*>(stored))();
    return G_SOURCE_REMOVE;
  };
  const auto destroy = [](gpointer stored) { delete static_cast<Job*>(stored); };
  g_idle_add_full(G_PRIORITY_DEFAULT, call, new Job(std::move(job)), destroy);
}

}  // namespace velnor::platform::gtk
