#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "image/pixels.hpp"

namespace velnor::image {

/// Both favour speed. `fast` picks a filter for each row, and gives smaller files; `fastest` is for a picture that is
/// shown once and not kept.
enum class PngCompression { fastest, fast };

/// Leaves room for the longest scrolling capture, and keeps a forged header from claiming gigabytes.
inline constexpr std::uint64_t kMaxDecodedPixels = 1 << 25;

/// An 8-bit RGBA file.
Result<std::string> encode_png_with(const RgbaImage& picture, PngCompression compression);

/// Empty for anything but a sound 8-bit RGBA file: other kinds are not converted.
std::optional<RgbaImage> decode_rgba_png(std::string_view png);

/// Also reads 8-bit RGB files, made opaque.
std::optional<RgbaImage> decode_rgb_or_rgba_png(std::string_view png);

/// With its pixel density, which tells a viewer how large to show it.
Result<std::string> encode_png_with_density(const RgbaImage& picture, std::uint32_t pixels_per_metre);

/// The file as a `data:` URL.
std::string png_data_url(std::string_view png);
/// The file back out of such a URL: none for any other kind of URL or for base64 that doesn't decode. The bytes are not
/// looked at.
std::optional<std::string> png_of_data_url(std::string_view url);

}  // namespace velnor::image
