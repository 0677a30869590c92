#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/displays.hpp"

namespace velnor::platform {

struct DisplayMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double refresh_rate = 60;

  bool operator==(const DisplayMode&) const = default;
};

struct VirtualDisplaySpec {
  std::string name;
  std::vector<DisplayMode> modes;  ///< At least one. The display starts in the first.
  double width_mm = 0;
  double height_mm = 0;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint32_t serial = 0;
};

/// Displays without hardware. Any thread may ask, and waits a few seconds at
/// most. None of them outlives this object.
class VirtualDisplays {
 public:
  virtual ~VirtualDisplays() = default;

  virtual bool is_supported() = 0;
  /// After a failure no display is left, not even one that the system finishes late.
  virtual Result<DisplayNumber> create(const VirtualDisplaySpec& spec) = 0;
  /// Puts one of these displays right of all others, level with the highest. If it
  /// was the main display, `main` takes that over.
  virtual Result<> append(DisplayNumber display, DisplayNumber main) = 0;
  /// Does nothing to a display that `create` did not make.
  virtual void destroy(DisplayNumber display) = 0;
};

}  // namespace velnor::platform
