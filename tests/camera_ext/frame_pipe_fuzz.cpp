// What the host, or anything else that gets hold of the feeder's standard input, can pipe into the camera feeder: the
// feeder reads it to its end or to its first bad header, and never reads past what a header allows.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "camera_ext/frame_pipe.hpp"
#include "feeder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velnor::camera_ext;
  if (size >= frame_pipe::kHeaderSize) {
    frame_pipe::HeaderBytes bytes{};
    std::copy_n(data, bytes.size(), bytes.begin());
    const frame_pipe::Header header = frame_pipe::decode(bytes);
    if (frame_pipe::encode(header) != bytes) std::abort();
    if (!frame_pipe::is_bad(header) &&
        (header.pixel_bytes() > frame_pipe::kMaxPixelBytes || header.bytes_per_row < 4ull * header.width)) {
      std::abort();
    }
  }

  // The whole input as the feeder's standard input. With no sound server here, a good frame of the camera's size
  // finds no camera and is dropped.
  const int input = ::memfd_create("feeder-input", MFD_CLOEXEC);
  if (input < 0 || ::write(input, data, size) != static_cast<ssize_t>(size) || ::lseek(input, 0, SEEK_SET) != 0) {
    std::abort();
  }
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(input, STDIN_FILENO);
  const int status = velnor::camera_feeder::run_feeder();
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(input);
  if (status != 0 && status != 1) std::abort();
  return 0;
}
