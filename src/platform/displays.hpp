#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/rect.hpp"
#include "base/result.hpp"
#include "base/subscription.hpp"

namespace velnor::platform {

using DisplayNumber = std::uint32_t;

struct DisplayInfo {
  DisplayNumber number = 0;
  Rect bounds;  ///< In global points.
  std::uint32_t pixel_width = 0;
  bool main = false;

  bool operator==(const DisplayInfo&) const = default;
};

/// The active displays. Any thread may ask; nothing is cached.
class Displays {
 public:
  virtual ~Displays() = default;

  /// The main display comes first. Empty when the list can't be read.
  virtual std::vector<DisplayInfo> list() = 0;
  /// May be empty.
  virtual std::string name(DisplayNumber display) = 0;
  /// Calls back, on a thread of its own and often several times in a row, when
  /// a display is added, removed, moved or resized.
  virtual Result<Subscription> watch(std::function<void()> changed) = 0;
};

}  // namespace velnor::platform
