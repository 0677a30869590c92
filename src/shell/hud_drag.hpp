#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "image/pixels.hpp"

namespace velnor::shell::hud {

/// What a panel page offers to show under the pointer while it drags capture files out.
struct DragPreview {
  /// Pixels of the picture to one point.
  std::optional<double> scale;
  /// "data:…;base64,…" of a PNG; tried before `path`.
  std::optional<std::string> data_url;
  /// A PNG file, shrunk to fit.
  std::optional<std::string> path;
  JSON_FIELDS(scale, data_url, path)
};

/// The picture under the pointer: a PNG that carries its density, and its scale.
struct DragIcon {
  std::string png;
  double scale = 1;
};

/// Every path must be an existing regular file; an empty list is a drag that nothing can take.
Result<> check_drag_paths(const std::vector<std::string>& paths);

/// The preview when it reads, else the built-in picture. Never fails.
DragIcon drag_icon(const std::optional<DragPreview>& preview);

/// The picture of a data URL of a base64 PNG, or none.
std::optional<image::RgbaImage> picture_of_data_url(std::string_view url);
/// Shrinks a picture, without filtering, to fit a square of 240 points at the scale.
image::RgbaImage fit_preview(const image::RgbaImage& picture, double scale);

}  // namespace velnor::shell::hud
