#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "hub/settings/settings.hpp"

namespace velnor::cursor {

/// How the pointer is drawn into captures and recordings. The operator's choice is kept in the settings.
using CursorStyle = hub::CursorStyle;

/// One nominal pointer height, the unit of silhouettes and sprite boxes, in points at pointer size one.
inline constexpr double kNominalHeightPt = 20;

using Rgb = std::array<std::uint8_t, 3>;

struct TextureColors {
  Rgb fill;
  Rgb outline;
};

struct ColourTexture {
  std::string_view id;
  std::string_view label;
  TextureColors colors;
};

/// In the order that the catalogue lists them.
inline constexpr std::array<ColourTexture, 6> kColourTextures{{
    {"black", "Black", {{0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}}},
    {"white", "White", {{0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}}},
    {"amber", "Amber", {{0xF5, 0x9E, 0x0B}, {0x18, 0x18, 0x1B}}},
    {"red", "Red", {{0xEF, 0x44, 0x44}, {0xFF, 0xFF, 0xFF}}},
    {"green", "Green", {{0x22, 0xC5, 0x5E}, {0xFF, 0xFF, 0xFF}}},
    {"blue", "Blue", {{0x3B, 0x82, 0xF6}, {0xFF, 0xFF, 0xFF}}},
}};

/// The real cursor bitmap, as the registry keeps it.
inline constexpr std::string_view kCaptured = "captured";
inline constexpr std::string_view kCapturedLabel = "As captured";
/// The overlay's live pointer: nothing is drawn for it here.
inline constexpr std::string_view kArrowhead = "arrowhead";
inline constexpr std::string_view kArrowheadLabel = "Arrowhead";

/// The colours that a silhouette is drawn in. An id that names no colour, "captured" among them, is drawn black.
constexpr const TextureColors& texture_colors(std::string_view texture) {
  for (const ColourTexture& row : kColourTextures) {
    if (row.id == texture) return row.colors;
  }
  return kColourTextures.front().colors;
}

}  // namespace velnor::cursor
