#pragma once

#include <memory>
#include <optional>
#include <string>

#include "support/testing.hpp"

namespace velnor::testing {

/// A WebSocket client that works on the calling thread alone, and reads only when it is asked to. Destroying it drops
/// the connection without a goodbye.
class BlockingSocket {
 public:
  explicit BlockingSocket(const std::string& url);
  BlockingSocket(BlockingSocket&&) noexcept;
  BlockingSocket& operator=(BlockingSocket&&) noexcept;
  ~BlockingSocket();

  /// False when the connection has gone.
  bool send(std::string text);

  /// Empty when the connection has gone. Ends the test if neither happens.
  std::optional<std::string> receive();

  void drop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velnor::testing
