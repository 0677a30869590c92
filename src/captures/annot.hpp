#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "captures/mosaic.hpp"
#include "captures/sidecar.hpp"

/// A drawn scene as an overlay page or the capture editor reports it, in logical units (the same on both axes, origin
/// top left), and its conversion into the sidecar's annotations in whole pixels of a saved picture.
namespace velnor::captures::annot {

/// [x, y, width, height] and [x, y] in logical units.
using LogicalBox = std::array<double, 4>;
using LogicalPoint = std::array<double, 2>;

struct LogicalFreehand {
  static constexpr std::string_view tag = "freehand";
  std::string id;
  std::uint32_t order = 0;
  LogicalBox bbox{};
  std::optional<LogicalBox> enclosed_bbox;
  std::string color;
  std::optional<double> angle;
  JSON_FIELDS(id, order, bbox, enclosed_bbox, color, angle)
};

struct LogicalArrow {
  static constexpr std::string_view tag = "arrow";
  std::string id;
  std::uint32_t order = 0;
  LogicalPoint from{};
  LogicalPoint to{};
  std::string color;
  std::optional<LogicalPoint> via;
  std::optional<std::string> tail;
  std::optional<std::string> head;
  std::optional<std::string> mid;
  JSON_FIELDS(id, order, from, to, color, via, tail, head, mid)
};

struct LogicalText {
  static constexpr std::string_view tag = "text";
  std::string id;
  std::uint32_t order = 0;
  LogicalBox bbox{};
  std::string content;
  std::optional<double> angle;
  JSON_FIELDS(id, order, bbox, content, angle)
};

struct LogicalShape {
  static constexpr std::string_view tag = "shape";
  std::string id;
  std::uint32_t order = 0;
  std::string shape;
  LogicalBox bbox{};
  std::string color;
  std::optional<double> angle;
  JSON_FIELDS(id, order, shape, bbox, color, angle)
};

struct LogicalImage {
  static constexpr std::string_view tag = "image";
  std::string id;
  std::uint32_t order = 0;
  LogicalBox bbox{};
  std::string src;
  std::optional<double> angle;
  JSON_FIELDS(id, order, bbox, src, angle)
};

struct LogicalMosaicElement {
  static constexpr std::string_view tag = "mosaic";
  std::string id;
  std::uint32_t order = 0;
  LogicalBox bbox{};
  double cell = 0;
  MosaicEffect effect = MosaicEffect::mosaic;
  std::optional<double> scrim;
  std::optional<std::string> color;
  std::optional<double> angle;
  JSON_FIELDS(id, order, bbox, cell, (effect, json::rules::defaulted), scrim, color, angle)
};

using LogicalAnnotation =
    std::variant<LogicalFreehand, LogicalArrow, LogicalText, LogicalShape, LogicalImage, LogicalMosaicElement>;

/// A redaction region as drawn; its owner converts it into frame pixels before it is baked.
struct LogicalMosaic {
  std::string id;
  std::vector<LogicalPoint> quad;
  double cell = 0;
  MosaicEffect effect = MosaicEffect::mosaic;
  std::optional<double> scrim;
  std::optional<std::string> color;
  JSON_FIELDS(id, quad, cell, (effect, json::rules::defaulted), scrim, color)
};

/// The regions in frame pixels, `factor` pixels a logical unit, in the order given. A region needs four corners;
/// without a wash colour that reads, it is washed grey.
std::vector<mosaic::MosaicRegion> mosaic_regions(const std::vector<LogicalMosaic>& mosaics, double factor);

/// How logical units land on a saved picture: `scale` pixels a unit, `origin` the frame pixel at the picture's top left
/// (a crop's corner), `size` the picture's size.
struct PixelPlacement {
  double scale = 1;
  std::array<std::uint32_t, 2> origin{};
  std::array<std::uint32_t, 2> size{};
};

/// The box clipped to the picture, at least one pixel each way; empty when nothing of it is left (or it is not finite).
std::optional<Box> box_to_pixels(const LogicalBox& box, const PixelPlacement& placement);
Point point_to_pixels(const LogicalPoint& point, const PixelPlacement& placement);

/// The sidecar's form of an element, or nothing when it ends up outside the picture.
std::optional<Annotation> to_pixels(const LogicalAnnotation& element, const PixelPlacement& placement);
/// Every element that stays on the picture, in the order given.
std::vector<Annotation> to_pixels(const std::vector<LogicalAnnotation>& elements, const PixelPlacement& placement);

}  // namespace velnor::captures::annot
