#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velnor::camera_service {

/// The name that v4l2loopback devices give as their driver.
inline constexpr std::string_view kLoopbackDriver = "v4l2 loopback";

/// The V4L2 devices of this system, in the kernel's order of numbers.
std::vector<std::filesystem::path> video_devices();

/// A v4l2loopback device that the camera's picture goes to as well, for the programs that read only V4L2 cameras. It
/// takes 1280 × 720 YUYV at 30 frames a second, the format that nearly every V4L2 reader accepts.
///
/// Used on the camera's loop thread only. Without such a device it does nothing and says nothing.
class Loopback {
 public:
  Loopback() = default;
  ~Loopback();
  Loopback(const Loopback&) = delete;
  Loopback& operator=(const Loopback&) = delete;

  /// Opens the first loopback device that no other program writes to and that takes the camera's format. False when
  /// there is none.
  bool find();
  bool is_open() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }

  /// Writes one frame of 720 rows of BGRA pixels, `bytes_per_row` apart. A failure closes the device, so that `find`
  /// may open it again later; it is said once, and again only after a frame has gone through.
  bool write(const std::uint8_t* bgra, std::size_t bytes_per_row);

 private:
  void close();

  int fd_ = -1;
  std::filesystem::path path_;
  std::vector<std::uint8_t> yuyv_;
  bool said_failure_ = false;
  /// The places in the device tree of the devices that other drivers run.
  std::set<std::filesystem::path> others_;
};

}  // namespace velnor::camera_service
