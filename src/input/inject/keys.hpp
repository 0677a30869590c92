#pragma once

#include <stop_token>

#include "ax/desktop.hpp"
#include "input/inject/devices.hpp"
#include "protocol/client_messages.hpp"

namespace velnor::input {

/// The key that a browser's name, or a single character, stands for.
std::optional<platform::Key> parse_key(std::string_view name);

/// Sends keys and text to the window that has the keyboard. When the client views another window they go into
/// that window through accessibility instead, which can only insert and delete text.
class Keyboard {
 public:
  Keyboard(Devices& devices, const ax::Desktop& desktop) : devices_(devices), desktop_(desktop) {}

  void key(const protocol::client::Key& key, const std::optional<std::string>& source);
  void text(std::string_view text, const std::optional<std::string>& source, std::stop_token stop);

 private:
  bool is_background_window(const std::optional<std::string>& source) const;
  void background_key(const protocol::client::Key& key, std::string_view source);
  void global_key(const protocol::client::Key& key);

  Devices& devices_;
  const ax::Desktop desktop_;
};

}  // namespace velnor::input
