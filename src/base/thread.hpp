#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace velnor {

/// Starts a thread that debuggers and `top` show by name (the kernel keeps the first 15 bytes).
std::jthread start_thread(std::string name, std::move_only_function<void(std::stop_token)> body);

/// Sleeps, but wakes at once on a stop request. Returns false when a stop was requested.
bool sleep_unless_stopped(std::stop_token stop, std::chrono::steady_clock::duration duration);

}  // namespace velnor
