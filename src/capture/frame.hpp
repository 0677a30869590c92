#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.hpp"
#include "image/pixels.hpp"

namespace velnor::capture {

enum class CaptureFormat {
  /// A luma plane, then one of Cb, Cr pairs at half the resolution: sRGB through the BT.601 matrix, in limited range.
  nv12,
  /// Opaque sRGB.
  bgra,
};

/// The format for live video: NV12, unless `VELNOR_CAPTURE_NV12` says no.
CaptureFormat preferred_video();

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const PixelSize&) const = default;
};

/// One captured picture. Its width and height are even, and at least 2.
struct RawFrame {
  CaptureFormat format = CaptureFormat::nv12;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bytes;

  /// From one row to the next, in either plane. NV12 rows are padded with zeros to a multiple of 4 bytes.
  std::size_t stride() const { return format == CaptureFormat::nv12 ? (width + 3) & ~3U : std::size_t{width} * 4; }
  /// Where the chroma plane of an NV12 frame starts.
  std::size_t chroma_offset() const { return stride() * height; }

  /// The pixels for making a picture of. Fails for a frame of the other format.
  Result<image::BgraView> as_bgra() const;
};

using FramePtr = std::shared_ptr<const RawFrame>;

struct StreamOptions {
  /// Left out of a display's picture, if they exist when the stream starts.
  std::vector<std::uint32_t> exclude_windows;
  /// A display's picture as the screen shows it, with the host's protected windows, but for `exclude_windows`.
  bool with_protected = false;
  /// A larger source is scaled down to fit, keeping its shape.
  std::optional<PixelSize> max_output;
  /// An upper limit: frames come only when the picture changes. 0 counts as 1.
  std::uint32_t fps = 30;
  CaptureFormat format = CaptureFormat::nv12;
  /// Draws the pointer into a display's picture.
  bool cursor = false;
};

}  // namespace velnor::capture
