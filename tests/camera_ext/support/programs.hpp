#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/guarded.hpp"
#include "base/process.hpp"
#include "base/thread.hpp"
#include "base/unique_fd.hpp"
#include "gst/pipeline.hpp"

/// The camera's two programs as its tests run them, the frames that they feed them, and the frames read back.
namespace velnor::testing {

inline constexpr std::size_t kStride = 5120;
inline constexpr std::size_t kFrameBytes = kStride * 720;

/// One of the camera's programs, with what it writes on standard error.
class Program {
 public:
  explicit Program(std::vector<std::string> argv, bool with_input = false);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  std::string text() const { return text_.copy(); }
  int count(std::string_view line) const;
  [[nodiscard]] bool says(std::string_view line, int times = 1) const;

  /// Writes one frame; false once the program has stopped reading.
  bool write(std::string_view bytes) const;
  void close_input() { input_.reset(); }

  /// Its exit status, once its lines have all been read.
  process::ExitStatus wait();
  void stop();
  void signal(int number) const { child_->signal(number); }

 private:
  std::optional<process::Child> child_;
  UniqueFd input_;
  Guarded<std::string> text_;
  std::jthread reader_;
};

inline Program service() { return Program({VELNOR_CAMERA_SERVICE}); }
inline Program feeder() { return Program({VELNOR_CAMERA_FEEDER}, true); }

std::string header(std::uint32_t magic, std::uint32_t width, std::uint32_t height, std::uint32_t bytes_per_row);

/// A frame's pixels of one colour, in the order blue, green, red, alpha.
std::string solid(std::array<std::uint8_t, 4> bgra);
/// The same with its header, as the frame pipe carries it.
std::string solid_frame(std::array<std::uint8_t, 4> bgra);

/// The bytes of the next frame that reaches the appsink "out" of a camera program's pipeline; empty when none came in
/// time.
std::vector<std::uint8_t> next_frame(const gst::Pipeline& pipeline, std::chrono::seconds timeout);

}  // namespace velnor::testing
