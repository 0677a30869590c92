#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velnor::camera_service {

/// The still picture that the camera shows while no fresh frame comes from its feeder: a vertical gradient from dark
/// red at the top to near black at the bottom, opaque. It is drawn once for each shape of buffer and then copied.
class Placeholder {
 public:
  /// `frame` holds `height` rows of `bytes_per_row` bytes, at least four for each of `width` pixels (BGRA). The bytes
  /// of a row past its last pixel are zero.
  void fill(std::span<std::uint8_t> frame, int width, int height, int bytes_per_row);
  /// The picture itself, for a buffer of that shape.
  std::span<const std::uint8_t> frame(int width, int height, int bytes_per_row);

 private:
  void draw(int width, int height, int bytes_per_row);

  std::vector<std::uint8_t> cached_;
  int width_ = 0;
  int height_ = 0;
  int bytes_per_row_ = 0;
};

}  // namespace velnor::camera_service
