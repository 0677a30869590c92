#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/rect.hpp"
#include "capture/frame.hpp"

namespace velnor::server {

/// Tells when a window has come to rest at a new size, so that dragging its corner costs one new peer and not dozens.
class SizeWatch {
 public:
  /// True when two looks in a row gave this size, and the window last rested at another.
  bool settled_anew(const Rect& bounds) {
    const capture::PixelSize size{static_cast<std::uint32_t>(std::lround(bounds.width)),
                                  static_cast<std::uint32_t>(std::lround(bounds.height))};
    if (size.width == 0 || size.height == 0 || std::exchange(seen_, size) != size) return false;
    return std::exchange(applied_, size).value_or(size) != size;
  }

 private:
  std::optional<capture::PixelSize> seen_;
  std::optional<capture::PixelSize> applied_;
};

}  // namespace velnor::server
