#include "loopback.hpp"

#include <fcntl.h>
#include <libyuv/convert_from_argb.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

#include "log.hpp"
#include "stream_params.hpp"

namespace velnor::camera_service {
namespace {

constexpr std::uint32_t kYuyvRowBytes = kFrameWidth * 2;
constexpr std::size_t kYuyvFrameBytes = std::size_t(kYuyvRowBytes) * kFrameHeight;

int ioctl_retrying(int fd, unsigned long request, void* argument) {
  int status = 0;
  do status = ::ioctl(fd, request, argument);
  while (status < 0 && errno == EINTR);
  return status;
}

enum class Device { other, busy, free };

/// Whether `fd` is a loopback device, and whether a writer may still set it up.
Device kind_of(int fd) {
  v4l2_capability caps{};
  if (ioctl_retrying(fd, VIDIOC_QUERYCAP, &caps) < 0) return Device::busy;
  const auto* driver = reinterpret_cast<const char*>(caps.driver);
  if (std::string_view(driver, strnlen(driver, sizeof caps.driver)) != kLoopbackDriver) return Device::other;
  const std::uint32_t offered = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
  // A device that announces its capabilities one at a time stops offering output once another program writes to it.
  return (offered & V4L2_CAP_VIDEO_OUTPUT) != 0 ? Device::free : Device::busy;
}

/// Sets the device up for the camera's picture. A device that a writer already set up keeps its own format and answers
/// with it, so the answer is checked. Streaming on marks this program as the device's writer, which the driver needs to
/// offer the device to writers again once it is closed.
bool set_up(int fd) {
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  format.fmt.pix.width = kFrameWidth;
  format.fmt.pix.height = kFrameHeight;
  format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
  format.fmt.pix.field = V4L2_FIELD_NONE;
  format.fmt.pix.bytesperline = kYuyvRowBytes;
  format.fmt.pix.sizeimage = kYuyvFrameBytes;
  format.fmt.pix.colorspace = V4L2_COLORSPACE_SMPTE170M;
  if (ioctl_retrying(fd, VIDIOC_S_FMT, &format) < 0) return false;
  const v4l2_pix_format& got = format.fmt.pix;
  if (got.width != kFrameWidth || got.height != kFrameHeight || got.pixelformat != V4L2_PIX_FMT_YUYV ||
      got.bytesperline != kYuyvRowBytes || got.sizeimage < kYuyvFrameBytes) {
    return false;
  }
  // Readers learn the frame rate from here; a device that keeps none still works.
  v4l2_streamparm rate{};
  rate.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  rate.parm.output.timeperframe = {1, kFrameRate};
  ioctl_retrying(fd, VIDIOC_S_PARM, &rate);
  int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  return ioctl_retrying(fd, VIDIOC_STREAMON, &type) == 0;
}

std::optional<unsigned> device_number(const std::string& name) {
  constexpr std::string_view prefix = "video";
  if (!name.starts_with(prefix)) return std::nullopt;
  unsigned number = 0;
  const char* end = name.data() + name.size();
  const auto [stop, error] = std::from_chars(name.data() + prefix.size(), end, number);
  if (error != std::errc() || stop != end || stop == name.data() + prefix.size()) return std::nullopt;
  return number;
}

}  // namespace

std::vector<std::filesystem::path> video_devices() {
  std::vector<std::pair<unsigned, std::string>> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/video4linux", error)) {
    const std::string name = entry.path().filename().string();
    if (const auto number = device_number(name)) found.emplace_back(*number, name);
  }
  std::ranges::sort(found);
  std::vector<std::filesystem::path> devices;
  for (const auto& [number, name] : found) devices.push_back(std::filesystem::path("/dev") / name);
  return devices;
}

Loopback::~Loopback() { close(); }

bool Loopback::find() {
  if (is_open()) return true;
  for (const auto& device : video_devices()) {
    // Opening a real camera wakes it, so each is asked only once; a device that replaces it has another place.
    std::error_code error;
    const auto place = std::filesystem::canonical("/sys/class/video4linux" / device.filename(), error);
    if (error || others_.contains(place)) continue;
    const int fd = ::open(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    const Device kind = kind_of(fd);
    if (kind == Device::other) others_.insert(place);
    if (kind == Device::free && set_up(fd)) {
      fd_ = fd;
      path_ = device;
      yuyv_.resize(kYuyvFrameBytes);
      return true;
    }
    ::close(fd);
  }
  return false;
}

bool Loopback::write(const std::uint8_t* bgra, std::size_t bytes_per_row) {
  if (!is_open()) return false;
  // libyuv's ARGB is BGRA in memory; it writes BT.601 with video range, which is what V4L2 means by YUYV.
  libyuv::ARGBToYUY2(bgra, static_cast<int>(bytes_per_row), yuyv_.data(), kYuyvRowBytes, kFrameWidth, kFrameHeight);
  ssize_t written = 0;
  do written = ::write(fd_, yuyv_.data(), yuyv_.size());
  while (written < 0 && errno == EINTR);
  if (written == static_cast<ssize_t>(yuyv_.size())) {
    said_failure_ = false;
    return true;
  }
  if (!said_failure_) {
    said_failure_ = true;
    const std::string reason =
        written < 0 ? std::strerror(errno) : fmt::format("{} bytes of {}", written, yuyv_.size());
    say(Level::error, "v4l2loopback write to {} failed ({}) — retrying", path_.string(), reason);
  }
  close();
  return false;
}

void Loopback::close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace velnor::camera_service
