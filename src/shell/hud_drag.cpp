#include "shell/hud_drag.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/base64.hpp"
#include "base/fsutil.hpp"
#include "image/png.hpp"
#include "shell/embedded.hpp"

namespace velnor::shell::hud {

namespace {

/// The side, in points, of the square that a preview from a file is shrunk into.
constexpr double kPreviewSide = 240;
/// 72 pixels an inch.
constexpr double kPixelsPerMetre = 2834.65;

DragIcon builtin_icon() { return {std::string(icon_file("drag.png")), 2}; }

}  // namespace

Result<> check_drag_paths(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return fail("drag paths must be existing files");
  }
  return {};
}

std::optional<image::RgbaImage> picture_of_data_url(std::string_view url) {
  if (url.size() <= 4 || !url.starts_with("data:")) return std::nullopt;
  const auto comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view header = url.substr(5, comma - 5);
  if (header.size() < 7 || !header.ends_with(";base64")) return std::nullopt;
  const auto bytes = base64::decode(url.substr(comma + 1));
  return bytes ? image::decode_rgb_or_rgba_png(*bytes) : std::nullopt;
}

image::RgbaImage fit_preview(const image::RgbaImage& picture, double scale) {
  const double side = std::floor(scale * kPreviewSide);
  const double factor = std::min(side / std::max(picture.width, picture.height), 1.0);
  const auto width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(factor * picture.width)));
  const auto height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(factor * picture.height)));
  image::RgbaImage fitted{width, height, image::Bytes(std::size_t{width} * height * image::kBytesPerPixel)};
  for (std::uint32_t row = 0; row < height; ++row) {
    const auto from_row = static_cast<std::uint32_t>(std::uint64_t{row} * picture.height / height);
    for (std::uint32_t column = 0; column < width; ++column) {
      const auto from_column = static_cast<std::uint32_t>(std::uint64_t{column} * picture.width / width);
      std::copy_n(picture.bytes.begin() + static_cast<std::ptrdiff_t>(picture.offset(from_column, from_row)),
                  image::kBytesPerPixel,
                  fitted.bytes.begin() + static_cast<std::ptrdiff_t>(fitted.offset(column, row)));
    }
  }
  return fitted;
}

DragIcon drag_icon(const std::optional<DragPreview>& preview) {
  if (!preview) return builtin_icon();
  const double scale = std::clamp(preview->scale.value_or(1.0), 1.0, 4.0);
  std::optional<image::RgbaImage> picture;
  if (preview->data_url) {
    picture = picture_of_data_url(*preview->data_url);
  } else if (preview->path) {
    if (const auto file = fsutil::read_file(*preview->path)) {
      if (auto read = image::decode_rgb_or_rgba_png(*file)) picture = fit_preview(*read, scale);
    }
  }
  if (!picture) return builtin_icon();
  auto png = image::encode_png_with_density(*picture, static_cast<std::uint32_t>(std::lround(scale * kPixelsPerMetre)));
  if (!png) return builtin_icon();
  return {*std::move(png), scale};
}

}  // namespace velnor::shell::hud
