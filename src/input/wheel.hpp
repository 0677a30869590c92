#pragma once

#include <memory>
#include <optional>

#include "base/clock.hpp"
#include "platform/input.hpp"

namespace velnor::input {

/// A wheel for the host's own use, apart from any session's input. One thread at a time may use it.
class Wheel {
 public:
  static constexpr Duration kBetweenClicks = std::chrono::milliseconds(8);

  /// Warns when there is none to be had.
  static std::optional<Wheel> open(platform::InputDevices& devices);

  /// Moves the pointer to the global point and leaves it there, then clicks the wheel a line at a time,
  /// `kBetweenClicks` apart. Positive lines lead to the end of the content. Blocks.
  bool scroll_at(int x, int y, int lines);
  /// For putting the pointer back.
  void move_pointer(int x, int y);

 private:
  explicit Wheel(std::unique_ptr<platform::SyntheticInput> mouse) : mouse_(std::move(mouse)) {}

  std::unique_ptr<platform::SyntheticInput> mouse_;
};

}  // namespace velnor::input
