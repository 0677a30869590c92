#include "capture/support/viewer.hpp"

#include <algorithm>
#include <cmath>

namespace velnor::testing {

Colour colour_at(const capture::RawFrame& frame, Point point) {
  const auto x = static_cast<std::size_t>(point.x);
  const auto y = static_cast<std::size_t>(point.y);
  const auto& bytes = frame.bytes;
  if (frame.format == capture::CaptureFormat::bgra) {
    const std::size_t at = y * frame.stride() + x * 4;
    return Colour{bytes[at + 2]} << 16 | Colour{bytes[at + 1]} << 8 | bytes[at];
  }
  // BT.601 in limited range, from the standard's own coefficients.
  const std::size_t chroma = frame.chroma_offset() + y / 2 * frame.stride() + x / 2 * 2;
  const double luma = (bytes[y * frame.stride() + x] - 16) / 219.0;
  const double cb = (bytes[chroma] - 128) / 224.0;
  const double cr = (bytes[chroma + 1] - 128) / 224.0;
  const auto channel = [](double level) { return static_cast<Colour>(std::lround(std::clamp(level, 0.0, 1.0) * 255)); };
  return channel(luma + 1.402 * cr) << 16 | channel(luma - 0.344 * cb - 0.714 * cr) << 8 | channel(luma + 1.772 * cb);
}

bool looks_like(Colour seen, Colour expected) {
  return std::ranges::all_of(std::array{0, 8, 16}, [&](int shift) {
    return std::abs(static_cast<int>(seen >> shift & 0xff) - static_cast<int>(expected >> shift & 0xff)) <= 4;
  });
}

capture::FrameSink Viewer::sink() {
  return [this](capture::FramePtr frame) {
    const auto seen = seen_.lock();
    *seen = {std::move(frame), seen->frames + 1};
    return true;
  };
}

::testing::AssertionResult Viewer::sees(Colour colour, Point point) const {
  std::optional<Colour> seen;
  const bool arrived = eventually([&] {
    const auto frame = latest();
    if (frame && point.x < frame->width && point.y < frame->height) seen = colour_at(*frame, point);
    return seen && looks_like(*seen, colour);
  });
  return ::testing::AssertionResult(arrived) << (seen ? fmt::format("saw {:06x}", *seen) : "saw no such pixel");
}

::testing::AssertionResult Viewer::sees_size(capture::PixelSize size) const {
  capture::PixelSize seen;
  const bool arrived = eventually([&] {
    if (const auto frame = latest()) seen = {frame->width, frame->height};
    return seen == size;
  });
  return ::testing::AssertionResult(arrived) << "saw " << seen.width << "x" << seen.height;
}

}  // namespace velnor::testing
