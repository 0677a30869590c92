#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

/// The byte stream that the host writes to the camera feeder's standard input: frames one after another, nothing
/// between them. A frame is a 16-byte header, four unsigned 32-bit little-endian fields (magic, width, height, bytes
/// per row), and then its rows, top row first. Header-only, for the feeder's sake.
namespace velnor::camera_ext::frame_pipe {

/// "VFR1" read as a big-endian number; on the wire it is 31 52 46 56.
inline constexpr std::uint32_t kMagic = 0x56465231;
inline constexpr std::size_t kHeaderSize = 16;
/// A header asking for more pixel data than this is out of step with the pipe.
inline constexpr std::uint64_t kMaxPixelBytes = 64ull << 20;

using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;

struct Header {
  std::uint32_t magic = kMagic;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bytes_per_row = 0;

  /// What follows the header; it fits in 64 bits whatever the fields hold.
  std::uint64_t pixel_bytes() const { return std::uint64_t{bytes_per_row} * height; }
};

inline HeaderBytes encode(const Header& header) {
  HeaderBytes bytes{};
  const std::uint32_t fields[] = {header.magic, header.width, header.height, header.bytes_per_row};
  for (std::size_t field = 0; field < 4; ++field) {
    for (std::size_t byte = 0; byte < 4; ++byte) bytes[field * 4 + byte] = (fields[field] >> (8 * byte)) & 0xff;
  }
  return bytes;
}

inline Header decode(const HeaderBytes& bytes) {
  const auto field = [&](std::size_t index) {
    std::uint32_t value = 0;
    for (std::size_t byte = 0; byte < 4; ++byte) value |= std::uint32_t{bytes[index * 4 + byte]} << (8 * byte);
    return value;
  };
  return {field(0), field(1), field(2), field(3)};
}

/// A header that can't start a frame: another magic, no pixels, rows too short for their width, or too much data.
/// Such a pipe is out of step, and nothing tries to find the next frame in it.
inline bool is_bad(const Header& header) {
  return header.magic != kMagic || header.width == 0 || header.height == 0 ||
         header.bytes_per_row < std::uint64_t{header.width} * 4 || header.pixel_bytes() > kMaxPixelBytes;
}

}  // namespace velnor::camera_ext::frame_pipe
