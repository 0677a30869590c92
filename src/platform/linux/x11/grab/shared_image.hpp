#pragma once

#include <cstdint>
#include <memory>

#include "platform/screen.hpp"

#include "platform/linux/x11/connection.hpp"

namespace velnor::platform::x11 {

/// Memory that the server writes pixels into, so that none cross the socket.
class SharedImage {
 public:
  /// Fails when the server is on another machine.
  static Result<std::unique_ptr<SharedImage>> create(Connection& x, int width, int height);
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;
  ~SharedImage();

  /// Fills `rows` from the drawable, in which the image's top-left corner lies at (left, top).
  [[nodiscard]] bool read(Drawable drawable, int left, int top, Rows rows);

  std::uint8_t* pixels() const { return pixels_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  SharedImage(Connection& x, std::uint8_t* pixels, int width, int height);

  Connection& x_;
  std::uint32_t segment_;
  std::uint8_t* pixels_;
  int width_;
  int height_;
};

}  // namespace velnor::platform::x11
