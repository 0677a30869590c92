#include "captures/mosaic.hpp"

#include <algorithm>
#include <cmath>

#include "base/numbers.hpp"

namespace velnor::captures::mosaic {
namespace {

using image::kBytesPerPixel;

/// The pixel columns or rows of a region's span, clamped to 0..limit.
struct Span {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  bool empty() const { return end <= begin; }
};

std::uint32_t clamp_to(double value, std::uint32_t limit) {
  return static_cast<std::uint32_t>(std::clamp(value, 0.0, static_cast<double>(limit)));
}

struct Extent {
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;

  explicit Extent(const Quad& quad) : min_x(quad[0][0]), max_x(quad[0][0]), min_y(quad[0][1]), max_y(quad[0][1]) {
    for (const Corner& corner : quad) {
      min_x = std::min(min_x, corner[0]), max_x = std::max(max_x, corner[0]);
      min_y = std::min(min_y, corner[1]), max_y = std::max(max_y, corner[1]);
    }
  }

  Span columns(std::uint32_t width) const {
    return {clamp_to(std::floor(min_x), width), clamp_to(std::ceil(max_x), width)};
  }
  Span rows(std::uint32_t height) const {
    return {clamp_to(std::floor(min_y), height), clamp_to(std::ceil(max_y), height)};
  }
};

bool finite(const Quad& quad) {
  return std::ranges::all_of(quad, [](const Corner& c) { return std::isfinite(c[0]) && std::isfinite(c[1]); });
}

bool inside(const Quad& quad, std::uint32_t x, std::uint32_t y) { return contains(quad, x + 0.5, y + 0.5); }

std::uint8_t* pixel(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
  return pixels.data() + (static_cast<std::size_t>(y) * width + x) * kBytesPerPixel;
}

void pixelate(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, const MosaicRegion& region,
              const Extent& extent) {
  if (!(extent.max_x > extent.min_x) || !(extent.max_y > extent.min_y)) return;
  // A cell wider than the frame makes one block of it; capping keeps the grid arithmetic finite.
  const double c = std::min(std::max(region.cell, 2.0), static_cast<double>(std::max(width, height)));
  const auto block_span = [c](double index, std::uint32_t limit) {
    return Span{clamp_to(std::floor(index * c), limit), clamp_to(std::floor((index + 1) * c), limit)};
  };
  // Blocks wholly outside the frame are empty, so the visit starts and ends at the frame's edge.
  const double j_first = std::max(std::floor(extent.min_y / c), 0.0);
  const double j_last = std::min(std::ceil(extent.max_y / c), std::ceil(height / c));
  const double i_first = std::max(std::floor(extent.min_x / c), 0.0);
  const double i_last = std::min(std::ceil(extent.max_x / c), std::ceil(width / c));
  std::vector<std::uint8_t*> inside_block;
  for (double j = j_first; j <= j_last; ++j) {
    const Span rows = block_span(j, height);
    if (rows.empty()) continue;
    for (double i = i_first; i <= i_last; ++i) {
      const Span columns = block_span(i, width);
      if (columns.empty()) continue;
      inside_block.clear();
      std::array<std::uint64_t, 3> sum{};
      for (std::uint32_t y = rows.begin; y < rows.end; ++y) {
        for (std::uint32_t x = columns.begin; x < columns.end; ++x) {
          std::uint8_t* p = pixel(pixels, width, x, y);
          sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
          if (inside(region.quad, x, y)) inside_block.push_back(p);
        }
      }
      if (inside_block.empty()) continue;
      const std::uint64_t n = std::uint64_t{rows.end - rows.begin} * (columns.end - columns.begin);
      std::array<std::uint8_t, 3> average{};
      for (int k = 0; k < 3; ++k) average[k] = static_cast<std::uint8_t>((sum[k] + n / 2) / n);
      for (std::uint8_t* p : inside_block) std::copy_n(average.begin(), 3, p);
    }
  }
}

/// One pass of a box filter of radius r along `count` values spaced `stride` apart, edges repeated.
void box_pass(const std::uint16_t* from, std::uint16_t* to, std::size_t count, std::size_t stride, std::uint32_t r) {
  const auto at = [&](std::int64_t index) {
    return from[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(count) - 1)) *
                stride];
  };
  const std::uint64_t divisor = 2 * std::uint64_t{r} + 1;
  std::uint64_t sum = 0;
  for (std::int64_t m = -static_cast<std::int64_t>(r); m <= r; ++m) sum += at(m);
  for (std::size_t k = 0; k < count; ++k) {
    to[k * stride] = static_cast<std::uint16_t>((sum + r) / divisor);
    const auto index = static_cast<std::int64_t>(k);
    sum += at(index + r + 1);
    sum -= at(index - r);
  }
}

void blur(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, const MosaicRegion& region,
          const Extent& extent) {
  const double strength = std::max(std::max(region.cell, 3.0) * 0.5, 0.5) * 1.2;
  const auto longer = std::max(width, height);
  const std::uint32_t r = std::clamp<std::uint32_t>(round_to<std::uint32_t>(strength), 1, longer);
  const Span columns = extent.columns(width);
  const Span rows = extent.rows(height);
  if (columns.empty() || rows.empty()) return;
  const std::uint64_t margin = 3 * std::uint64_t{r};
  const Span work_columns{static_cast<std::uint32_t>(columns.begin > margin ? columns.begin - margin : 0),
                          static_cast<std::uint32_t>(std::min<std::uint64_t>(columns.end + margin, width))};
  const Span work_rows{static_cast<std::uint32_t>(rows.begin > margin ? rows.begin - margin : 0),
                       static_cast<std::uint32_t>(std::min<std::uint64_t>(rows.end + margin, height))};
  const std::size_t ew = work_columns.end - work_columns.begin;
  const std::size_t eh = work_rows.end - work_rows.begin;
  std::vector<std::uint16_t> a(ew * eh);
  std::vector<std::uint16_t> b(ew * eh);
  // Which pixels of the box belong to the region is the same for every channel.
  std::vector<bool> member((columns.end - columns.begin) * std::size_t{rows.end - rows.begin});
  for (std::uint32_t y = rows.begin; y < rows.end; ++y) {
    for (std::uint32_t x = columns.begin; x < columns.end; ++x) {
      member[(y - rows.begin) * std::size_t{columns.end - columns.begin} + (x - columns.begin)] =
          inside(region.quad, x, y);
    }
  }
  for (int channel = 0; channel < 3; ++channel) {
    for (std::size_t y = 0; y < eh; ++y) {
      for (std::size_t x = 0; x < ew; ++x) {
        a[y * ew + x] = pixel(pixels, width, work_columns.begin + x, work_rows.begin + y)[channel];
      }
    }
    for (int round = 0; round < 3; ++round) {
      for (std::size_t y = 0; y < eh; ++y) box_pass(&a[y * ew], &b[y * ew], ew, 1, r);
      for (std::size_t x = 0; x < ew; ++x) box_pass(&b[x], &a[x], eh, ew, r);
    }
    for (std::uint32_t y = rows.begin; y < rows.end; ++y) {
      for (std::uint32_t x = columns.begin; x < columns.end; ++x) {
        if (!member[(y - rows.begin) * std::size_t{columns.end - columns.begin} + (x - columns.begin)]) continue;
        const std::uint16_t value = a[(y - work_rows.begin) * ew + (x - work_columns.begin)];
        pixel(pixels, width, x, y)[channel] = static_cast<std::uint8_t>(std::min<std::uint16_t>(value, 255));
      }
    }
  }
}

void wash(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, const MosaicRegion& region,
          const Extent& extent) {
  if (!(region.scrim > 0)) return;
  const float s = std::min(region.scrim, 1.0f);
  const Span columns = extent.columns(width);
  const Span rows = extent.rows(height);
  for (std::uint32_t y = rows.begin; y < rows.end; ++y) {
    for (std::uint32_t x = columns.begin; x < columns.end; ++x) {
      if (!inside(region.quad, x, y)) continue;
      std::uint8_t* p = pixel(pixels, width, x, y);
      for (int k = 0; k < 3; ++k) {
        const float mixed = std::round((1.0f - s) * static_cast<float>(p[k]) + s * static_cast<float>(region.color[k]));
        p[k] = static_cast<std::uint8_t>(std::clamp(mixed, 0.0f, 255.0f));
      }
    }
  }
}

}  // namespace

bool contains(const Quad& quad, double x, double y) {
  bool positive = false;
  bool negative = false;
  for (std::size_t i = 0; i < quad.size(); ++i) {
    const Corner& a = quad[i];
    const Corner& b = quad[(i + 1) % quad.size()];
    const double cross = (b[0] - a[0]) * (y - a[1]) - (x - a[0]) * (b[1] - a[1]);
    positive |= cross > 0;
    negative |= cross < 0;
  }
  return !(positive && negative);
}

void apply(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
           std::span<const MosaicRegion> regions) {
  if (width == 0 || height == 0 || pixels.size() / kBytesPerPixel / width < height) return;
  for (const MosaicRegion& region : regions) {
    if (!finite(region.quad) || !std::isfinite(region.cell)) continue;
    const Extent extent(region.quad);
    if (region.effect == annot::MosaicEffect::mosaic) {
      pixelate(pixels, width, height, region, extent);
    } else {
      blur(pixels, width, height, region, extent);
    }
    wash(pixels, width, height, region, extent);
  }
}

image::RgbaImage downscale(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                           std::uint32_t longest) {
  const std::uint32_t longer = std::max(width, height);
  const bool shrink =
      width > 0 && height > 0 && longest > 0 && longest < longer && pixels.size() / kBytesPerPixel / width >= height;
  if (!shrink) return {width, height, image::Bytes(pixels.begin(), pixels.end())};
  const double f = static_cast<double>(longest) / longer;
  const auto w = std::max<std::uint32_t>(1, round_to<std::uint32_t>(f * width));
  const auto h = std::max<std::uint32_t>(1, round_to<std::uint32_t>(f * height));
  const auto source_span = [](std::uint64_t index, std::uint64_t from, std::uint64_t to) {
    const std::uint64_t begin = from * index / to;
    return Span{static_cast<std::uint32_t>(begin),
                static_cast<std::uint32_t>(std::min(from, std::max(from * (index + 1) / to, begin + 1)))};
  };
  image::RgbaImage out{w, h, image::Bytes(std::size_t{w} * h * kBytesPerPixel)};
  for (std::uint32_t y = 0; y < h; ++y) {
    const Span rows = source_span(y, height, h);
    for (std::uint32_t x = 0; x < w; ++x) {
      const Span columns = source_span(x, width, w);
      std::array<std::uint64_t, 3> sum{};
      for (std::uint32_t sy = rows.begin; sy < rows.end; ++sy) {
        const std::uint8_t* p = pixels.data() + (std::size_t{sy} * width + columns.begin) * kBytesPerPixel;
        for (std::uint32_t sx = columns.begin; sx < columns.end; ++sx, p += kBytesPerPixel) {
          sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
        }
      }
      const std::uint64_t n = std::uint64_t{rows.end - rows.begin} * (columns.end - columns.begin);
      std::uint8_t* q = out.bytes.data() + out.offset(x, y);
      for (int k = 0; k < 3; ++k) q[k] = static_cast<std::uint8_t>((sum[k] + n / 2) / n);
      q[3] = 255;
    }
  }
  return out;
}

}  // namespace velnor::captures::mosaic
