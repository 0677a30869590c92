#include "recording/webcam_corner.hpp"

#include <algorithm>
#include <cmath>

namespace velnor::recording {
namespace {

/// Between the box and the edges of the recorded part, as a share of its width.
constexpr double kMargin = 0.025;
/// Of a rounded box's shorter side.
constexpr double kRoundness = 0.12;

std::uint32_t even_down(double value) { return static_cast<std::uint32_t>(std::max(value, 0.0)) & ~1U; }

struct Rgba {
  double b, g, r, a;
};

/// The picture at a point of the box, sampled between its four nearest pixels. The picture is cut to the box's shape
/// rather than squeezed into it.
class Sampler {
 public:
  Sampler(const WebcamPicture& picture, CornerBox box) : picture_(picture) {
    const double scale = std::max(double(box.width) / picture.width, double(box.height) / picture.height);
    scale_ = 1 / scale;
    offset_x_ = (picture.width - box.width * scale_) / 2;
    offset_y_ = (picture.height - box.height * scale_) / 2;
  }

  Rgba at(double x, double y) const {
    const double px = std::clamp(offset_x_ + (x + 0.5) * scale_ - 0.5, 0.0, picture_.width - 1.0);
    const double py = std::clamp(offset_y_ + (y + 0.5) * scale_ - 0.5, 0.0, picture_.height - 1.0);
    const auto x0 = static_cast<std::uint32_t>(px);
    const auto y0 = static_cast<std::uint32_t>(py);
    const std::uint32_t x1 = std::min(x0 + 1, picture_.width - 1);
    const std::uint32_t y1 = std::min(y0 + 1, picture_.height - 1);
    const double fx = px - x0;
    const double fy = py - y0;
    Rgba out{};
    for (int channel = 0; channel < 3; ++channel) {
      const auto value = [&](std::uint32_t cx, std::uint32_t cy) {
        return double(picture_.bgra[(std::size_t{cy} * picture_.width + cx) * 4 + channel]);
      };
      const double top = value(x0, y0) * (1 - fx) + value(x1, y0) * fx;
      const double bottom = value(x0, y1) * (1 - fx) + value(x1, y1) * fx;
      (&out.b)[channel] = top * (1 - fy) + bottom * fy;
    }
    return out;
  }

 private:
  const WebcamPicture& picture_;
  double scale_ = 1;
  double offset_x_ = 0;
  double offset_y_ = 0;
};

/// How much of the pixel at (x, y) of the box the shape covers, from 0 to 1, with a pixel's width of soft edge.
double coverage(CornerShape shape, CornerBox box, double x, double y) {
  const double w = box.width;
  const double h = box.height;
  const double cx = x + 0.5;
  const double cy = y + 0.5;
  double radius = 0;
  switch (shape) {
    case CornerShape::rectangle: return 1;
    case CornerShape::rounded: radius = kRoundness * std::min(w, h); break;
    case CornerShape::circle: radius = std::min(w, h) / 2; break;
  }
  // The distance outside a rectangle shrunk by the radius, less the radius: negative inside the shape.
  const double dx = std::max(std::abs(cx - w / 2) - (w / 2 - radius), 0.0);
  const double dy = std::max(std::abs(cy - h / 2) - (h / 2 - radius), 0.0);
  const double outside = std::hypot(dx, dy) - radius;
  return std::clamp(0.5 - outside, 0.0, 1.0);
}

std::uint8_t byte(double value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0))); }

std::uint8_t mix(std::uint8_t under, std::uint8_t over, std::uint8_t alpha) {
  return static_cast<std::uint8_t>(under + ((over - under) * alpha + (over >= under ? 127 : -127)) / 255);
}

// BT.601 in limited range, as the capture makes NV12.
double luma(const Rgba& p) { return 16 + (65.481 * p.r + 128.553 * p.g + 24.966 * p.b) / 255; }
double blue_difference(const Rgba& p) { return 128 + (-37.797 * p.r - 74.203 * p.g + 112.0 * p.b) / 255; }
double red_difference(const Rgba& p) { return 128 + (112.0 * p.r - 93.786 * p.g - 18.214 * p.b) / 255; }

void fill_bgra(CornerStamp& stamp, const Sampler& sampler, CornerShape shape, float opacity) {
  const CornerBox box = stamp.box;
  stamp.color.resize(std::size_t{box.width} * box.height * 3);
  stamp.alpha.resize(std::size_t{box.width} * box.height);
  for (std::uint32_t y = 0; y < box.height; ++y) {
    for (std::uint32_t x = 0; x < box.width; ++x) {
      const std::size_t at = std::size_t{y} * box.width + x;
      const Rgba p = sampler.at(x, y);
      stamp.color[at * 3] = byte(p.b);
      stamp.color[at * 3 + 1] = byte(p.g);
      stamp.color[at * 3 + 2] = byte(p.r);
      stamp.alpha[at] = byte(coverage(shape, box, x, y) * opacity * 255);
    }
  }
}

void fill_nv12(CornerStamp& stamp, const Sampler& sampler, CornerShape shape, float opacity) {
  const CornerBox box = stamp.box;
  stamp.color.resize(std::size_t{box.width} * box.height);
  stamp.alpha.resize(stamp.color.size());
  stamp.chroma.resize(stamp.color.size() / 2);
  stamp.chroma_alpha.resize(stamp.color.size() / 4);
  for (std::uint32_t y = 0; y < box.height; y += 2) {
    for (std::uint32_t x = 0; x < box.width; x += 2) {
      double alpha_sum = 0;
      double u = 0;
      double v = 0;
      for (std::uint32_t dy = 0; dy < 2; ++dy) {
        for (std::uint32_t dx = 0; dx < 2; ++dx) {
          const std::size_t at = std::size_t{y + dy} * box.width + x + dx;
          const double alpha = coverage(shape, box, x + dx, y + dy) * opacity;
          const Rgba p = sampler.at(x + dx, y + dy);
          stamp.color[at] = byte(luma(p));
          stamp.alpha[at] = byte(alpha * 255);
          alpha_sum += alpha;
          u += blue_difference(p) * alpha;
          v += red_difference(p) * alpha;
        }
      }
      const std::size_t block = std::size_t{y / 2} * (box.width / 2) + x / 2;
      stamp.chroma[block * 2] = alpha_sum > 0 ? byte(u / alpha_sum) : 128;
      stamp.chroma[block * 2 + 1] = alpha_sum > 0 ? byte(v / alpha_sum) : 128;
      stamp.chroma_alpha[block] = byte(alpha_sum / 4 * 255);
    }
  }
}

}  // namespace

std::optional<CornerBox> place_corner(capture::PixelSize frame, const std::optional<Rect>& crop,
                                      const WebcamOverlayConfig& config, capture::PixelSize camera) {
  if (frame.width < 2 || frame.height < 2 || camera.width == 0 || camera.height == 0) return std::nullopt;
  const Rect part = crop.value_or(Rect{0, 0, 1, 1});
  const double left = std::clamp(part.x, 0.0, 1.0) * frame.width;
  const double top = std::clamp(part.y, 0.0, 1.0) * frame.height;
  const double right = std::clamp(part.right(), 0.0, 1.0) * frame.width;
  const double bottom = std::clamp(part.bottom(), 0.0, 1.0) * frame.height;
  const double part_width = right - left;
  const double margin = kMargin * part_width;
  const double width = clamped(config).size * part_width;
  const double height = config.shape == CornerShape::circle ? width : width * camera.height / camera.width;
  if (width < 2 || height < 2 || width + 2 * margin > part_width || height + 2 * margin > bottom - top) {
    return std::nullopt;
  }
  const bool on_left = config.corner == Corner::top_left || config.corner == Corner::bottom_left;
  const bool on_top = config.corner == Corner::top_left || config.corner == Corner::top_right;
  CornerBox box{.width = even_down(width), .height = even_down(height)};
  box.x = even_down(on_left ? left + margin : right - margin - box.width);
  box.y = even_down(on_top ? top + margin : bottom - margin - box.height);
  if (box.width < 2 || box.height < 2 || box.x + box.width > frame.width || box.y + box.height > frame.height) {
    return std::nullopt;
  }
  return box;
}

CornerStamp make_stamp(const WebcamPicture& picture, CornerBox box, CornerShape shape, float opacity,
                       capture::CaptureFormat format) {
  CornerStamp stamp{.box = box, .format = format};
  if (picture.width == 0 || picture.height == 0 ||
      picture.bgra.size() < std::size_t{picture.width} * picture.height * 4) {
    return stamp;
  }
  const Sampler sampler(picture, box);
  const float alpha = std::clamp(opacity, 0.0F, 1.0F);
  if (format == capture::CaptureFormat::bgra) {
    fill_bgra(stamp, sampler, shape, alpha);
  } else {
    fill_nv12(stamp, sampler, shape, alpha);
  }
  return stamp;
}

capture::FramePtr stamped(const capture::RawFrame& frame, const CornerStamp& stamp) {
  auto drawn = std::make_shared<capture::RawFrame>(frame);
  const CornerBox box = stamp.box;
  if (stamp.format != frame.format || stamp.alpha.size() != std::size_t{box.width} * box.height ||
      box.x + box.width > frame.width || box.y + box.height > frame.height || box.x % 2 != 0 || box.y % 2 != 0) {
    return drawn;
  }
  const std::size_t stride = frame.stride();
  const std::size_t channels = frame.format == capture::CaptureFormat::bgra ? 4 : 1;
  const std::size_t colours = frame.format == capture::CaptureFormat::bgra ? 3 : 1;
  for (std::uint32_t y = 0; y < box.height; ++y) {
    std::uint8_t* row = drawn->bytes.data() + (box.y + y) * stride + box.x * channels;
    const std::uint8_t* colour = stamp.color.data() + std::size_t{y} * box.width * colours;
    const std::uint8_t* alpha = stamp.alpha.data() + std::size_t{y} * box.width;
    for (std::uint32_t x = 0; x < box.width; ++x) {
      if (alpha[x] == 0) continue;
      for (std::size_t c = 0; c < colours; ++c)
        row[x * channels + c] = mix(row[x * channels + c], colour[x * colours + c], alpha[x]);
    }
  }
  if (frame.format == capture::CaptureFormat::nv12) {
    std::uint8_t* chroma = drawn->bytes.data() + frame.chroma_offset();
    for (std::uint32_t y = 0; y < box.height / 2; ++y) {
      std::uint8_t* row = chroma + (box.y / 2 + y) * stride + box.x;
      const std::uint8_t* pairs = stamp.chroma.data() + std::size_t{y} * box.width;
      const std::uint8_t* alpha = stamp.chroma_alpha.data() + std::size_t{y} * (box.width / 2);
      for (std::uint32_t x = 0; x < box.width / 2; ++x) {
        if (alpha[x] == 0) continue;
        row[x * 2] = mix(row[x * 2], pairs[x * 2], alpha[x]);
        row[x * 2 + 1] = mix(row[x * 2 + 1], pairs[x * 2 + 1], alpha[x]);
      }
    }
  }
  return drawn;
}

}  // namespace velnor::recording
