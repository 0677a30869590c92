#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "ax/ui_pass.hpp"

/// A picture's accessibility pass trimmed to what an edited picture still shows. Boxes are pixels of the picture.
namespace velnor::ax {

using PixelBox = std::array<std::int64_t, 4>;

/// What meets the crop, moved to its corner but not clipped. A node outside the crop stays, marked covered, only for
/// what it holds. None when nothing is left.
std::optional<UiNode> node_in_crop(const UiNode& node, const PixelBox& crop);
std::optional<UiPass> pass_in_crop(const UiPass& pass, const PixelBox& crop);

/// Without the nodes that some rectangle wholly covers, each with all that it holds. None when nothing is left.
std::optional<UiNode> node_outside(const UiNode& node, std::span<const PixelBox> rects);
std::optional<UiPass> pass_outside(const UiPass& pass, std::span<const PixelBox> rects);

}  // namespace velnor::ax
