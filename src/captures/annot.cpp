#include "captures/annot.hpp"

#include <algorithm>
#include <cmath>

#include "base/numbers.hpp"
#include "captures/canvas.hpp"

namespace velnor::captures::annot {
namespace {

struct Converter {
  const PixelPlacement& placement;

  std::optional<Annotation> operator()(const LogicalFreehand& e) const {
    const auto bbox = box_to_pixels(e.bbox, placement);
    if (!bbox) return std::nullopt;
    return Freehand{.id = e.id,
                    .order = e.order,
                    .bbox = *bbox,
                    .enclosed_bbox = e.enclosed_bbox ? box_to_pixels(*e.enclosed_bbox, placement) : std::nullopt,
                    .color = e.color,
                    .ocr_guess = std::nullopt,
                    .angle = e.angle};
  }

  std::optional<Annotation> operator()(const LogicalArrow& e) const {
    // The arrow stays while the box its points span touches the picture; its points are not clipped.
    double min_x = std::min(e.from[0], e.to[0]), max_x = std::max(e.from[0], e.to[0]);
    double min_y = std::min(e.from[1], e.to[1]), max_y = std::max(e.from[1], e.to[1]);
    if (e.via) {
      min_x = std::min(min_x, (*e.via)[0]), max_x = std::max(max_x, (*e.via)[0]);
      min_y = std::min(min_y, (*e.via)[1]), max_y = std::max(max_y, (*e.via)[1]);
    }
    const double s = placement.scale;
    const double ox = placement.origin[0], oy = placement.origin[1];
    const double w = placement.size[0], h = placement.size[1];
    const bool touches = s * min_x - ox <= w && s * min_y - oy <= h && s * max_x - ox >= 0 && s * max_y - oy >= 0;
    if (!touches) return std::nullopt;
    return Arrow{.id = e.id,
                 .order = e.order,
                 .from = point_to_pixels(e.from, placement),
                 .to = point_to_pixels(e.to, placement),
                 .color = e.color,
                 .via = e.via ? std::optional(point_to_pixels(*e.via, placement)) : std::nullopt,
                 .tail = e.tail,
                 .head = e.head,
                 .mid = e.mid};
  }

  std::optional<Annotation> operator()(const LogicalText& e) const {
    const auto bbox = box_to_pixels(e.bbox, placement);
    if (!bbox) return std::nullopt;
    return Text{.id = e.id, .order = e.order, .bbox = *bbox, .content = e.content, .angle = e.angle};
  }

  std::optional<Annotation> operator()(const LogicalShape& e) const {
    const auto bbox = box_to_pixels(e.bbox, placement);
    if (!bbox) return std::nullopt;
    return Shape{.id = e.id, .order = e.order, .shape = e.shape, .bbox = *bbox, .color = e.color, .angle = e.angle};
  }

  std::optional<Annotation> operator()(const LogicalImage& e) const {
    const auto bbox = box_to_pixels(e.bbox, placement);
    if (!bbox) return std::nullopt;
    return Image{.id = e.id, .order = e.order, .bbox = *bbox, .path = e.src, .angle = e.angle};
  }

  std::optional<Annotation> operator()(const LogicalMosaicElement& e) const {
    const auto bbox = box_to_pixels(e.bbox, placement);
    if (!bbox) return std::nullopt;
    const bool washed = e.scrim && *e.scrim > 0;
    return Mosaic{.id = e.id,
                  .order = e.order,
                  .bbox = *bbox,
                  .cell = round_to<std::int64_t>(placement.scale * e.cell),
                  .effect = e.effect == MosaicEffect::blur ? std::optional<std::string>("blur") : std::nullopt,
                  .scrim = washed ? e.scrim : std::nullopt,
                  .color = washed ? e.color : std::nullopt,
                  .angle = e.angle};
  }
};

}  // namespace

std::vector<mosaic::MosaicRegion> mosaic_regions(const std::vector<LogicalMosaic>& mosaics, double factor) {
  static constexpr canvas::Rgb kGrey{138, 138, 138};
  std::vector<mosaic::MosaicRegion> regions;
  for (const LogicalMosaic& m : mosaics) {
    if (m.quad.size() != 4) continue;
    mosaic::MosaicRegion region{.cell = m.cell * factor,
                                .effect = m.effect,
                                .scrim = static_cast<float>(std::clamp(m.scrim.value_or(0.0), 0.0, 1.0)),
                                .color = m.color ? canvas::parse_hex(*m.color).value_or(kGrey) : kGrey};
    for (std::size_t i = 0; i < 4; ++i) region.quad[i] = {m.quad[i][0] * factor, m.quad[i][1] * factor};
    regions.push_back(region);
  }
  return regions;
}

std::optional<Box> box_to_pixels(const LogicalBox& box, const PixelPlacement& placement) {
  const double s = placement.scale;
  double x0 = s * box[0] - placement.origin[0];
  double y0 = s * box[1] - placement.origin[1];
  const double x1 = std::min(x0 + s * box[2], static_cast<double>(placement.size[0]));
  const double y1 = std::min(y0 + s * box[3], static_cast<double>(placement.size[1]));
  x0 = std::max(x0, 0.0);
  y0 = std::max(y0, 0.0);
  // Written so that a NaN anywhere leaves the box empty.
  if (!(x1 > x0) || !(y1 > y0) || !std::isfinite(x0) || !std::isfinite(y0)) return std::nullopt;
  const auto left = round_to<std::int64_t>(x0), top = round_to<std::int64_t>(y0);
  return Box{left, top, std::max<std::int64_t>(1, round_to<std::int64_t>(x1) - left),
             std::max<std::int64_t>(1, round_to<std::int64_t>(y1) - top)};
}

Point point_to_pixels(const LogicalPoint& point, const PixelPlacement& placement) {
  return {round_to<std::int64_t>(placement.scale * point[0] - placement.origin[0]),
          round_to<std::int64_t>(placement.scale * point[1] - placement.origin[1])};
}

std::optional<Annotation> to_pixels(const LogicalAnnotation& element, const PixelPlacement& placement) {
  return std::visit(Converter{placement}, element);
}

std::vector<Annotation> to_pixels(const std::vector<LogicalAnnotation>& elements, const PixelPlacement& placement) {
  std::vector<Annotation> out;
  for (const LogicalAnnotation& element : elements) {
    if (auto annotation = to_pixels(element, placement)) out.push_back(std::move(*annotation));
  }
  return out;
}

}  // namespace velnor::captures::annot
