#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "ax/desktop.hpp"
#include "base/async/worker_pool.hpp"
#include "platform/input.hpp"
#include "protocol/client_messages.hpp"

namespace velnor::input {

/// One session's way into the system's input. No call waits: the commands are carried out in order on a thread that
/// starts with the first of them. Permission is the caller's to check. One thread at a time may use it.
class InputSink {
 public:
  InputSink(platform::InputDevices& devices, const ax::Desktop& desktop);
  /// Gives the commands that are queued a few seconds to finish, then releases whatever is held.
  ~InputSink();

  void pointer(std::string source, protocol::PointerSample sample);
  void scroll(std::string source, protocol::client::Scroll scroll);
  void zoom(std::string source, protocol::client::Zoom zoom);
  void key(protocol::client::Key key, std::optional<std::string> source);
  void text(std::string text, std::optional<std::string> source);

  /// Queued like any other command.
  void release_all();
  /// For when the permission goes: drops the commands that are still waiting, and cuts a long text short.
  void discard_pending();

 private:
  struct InputController;
  void send(std::move_only_function<void(InputController&)> command);

  std::unique_ptr<InputController> controller_;
  std::stop_source pending_;
  bool used_ = false;
  WorkerPool thread_{"velnor-input", 1};
};

}  // namespace velnor::input
