#pragma once

#include <memory>
#include <optional>

#include "platform/input.hpp"

namespace velnor::input {

/// One session's devices. Each is opened when it is first asked for, and is null for good if that fails.
class Devices {
 public:
  explicit Devices(platform::InputDevices& system) : system_(system) {}

  platform::SyntheticInput* input();
  platform::Pen* pen();

  /// Gives the mouse once it has moved to the point.
  platform::SyntheticInput* input_at(Point point);

 private:
  platform::InputDevices& system_;
  std::optional<std::unique_ptr<platform::SyntheticInput>> input_;
  std::optional<std::unique_ptr<platform::Pen>> pen_;
};

/// The point of `rect` that a client means by fractions of it. It is never beyond the last pixel, where another display
/// or window begins.
Point point_in(const Rect& rect, Point fractions);

}  // namespace velnor::input
