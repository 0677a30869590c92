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

/// The picture scaled to fill the box, cut to the box's shape rather than squeezed into it, each pixel between its four
/// nearest: B, G, R for each pixel of the box. The taps are worked out once for each row and each column.
class Scaled {
 public:
  Scaled(const WebcamPicture& picture, CornerBox box) : bgr_(std::size_t{box.width} * box.height * 3) {
    const double scale = 1 / std::max(double(box.width) / picture.width, double(box.height) / picture.height);
    const auto xs = taps(box.width, picture.width, (picture.width - box.width * scale) / 2, scale);
    const auto ys = taps(box.height, picture.height, (picture.height - box.height * scale) / 2, scale);
    const std::size_t row_bytes = std::size_t{picture.width} * 4;
    std::uint8_t* out = bgr_.data();
    for (const Tap& y : ys) {
      const std::uint8_t* top = picture.bgra.data() + y.first * row_bytes;
      const std::uint8_t* bottom = picture.bgra.data() + y.second * row_bytes;
      for (const Tap& x : xs) {
        for (std::uint32_t c = 0; c < 3; ++c) {
          const std::uint32_t upper = top[x.first * 4 + c] * (256 - x.weight) + top[x.second * 4 + c] * x.weight;
          const std::uint32_t lower = bottom[x.first * 4 + c] * (256 - x.weight) + bottom[x.second * 4 + c] * x.weight;
          *out++ = static_cast<std::uint8_t>((upper * (256 - y.weight) + lower * y.weight + 32768) >> 16);
        }
      }
    }
  }

  const std::vector<std::uint8_t>& bgr() const { return bgr_; }

 private:
  /// The two pixels of the picture that one of the box's falls between, and the second's weight out of 256.
  struct Tap {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint32_t weight = 0;
  };

  static std::vector<Tap> taps(std::uint32_t count, std::uint32_t limit, double offset, double scale) {
    std::vector<Tap> found(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const double at = std::clamp(offset + (i + 0.5) * scale - 0.5, 0.0, limit - 1.0);
      const auto first = static_cast<std::uint32_t>(at);
      found[i] = {first, std::min(first + 1, limit - 1), static_cast<std::uint32_t>(std::lround((at - first) * 256))};
    }
    return found;
  }

  std::vector<std::uint8_t> bgr_;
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
  if (dx == 0 && dy == 0) return std::clamp(0.5 + radius, 0.0, 1.0);
  const double outside = std::sqrt(dx * dx + dy * dy) - radius;
  return std::clamp(0.5 - outside, 0.0, 1.0);
}

std::uint8_t byte(double value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0))); }

std::uint8_t mix(std::uint8_t under, std::uint8_t over, std::uint8_t alpha) {
  return static_cast<std::uint8_t>(under + ((over - under) * alpha + (over >= under ? 127 : -127)) / 255);
}

// BT.601 in limited range, as the capture makes NV12.
// BT.601 in limited range, as the capture makes NV12, in 16-bit fixed point.
std::uint8_t luma(const std::uint8_t* bgr) {
  return static_cast<std::uint8_t>(((16829 * bgr[2] + 33039 * bgr[1] + 6416 * bgr[0] + 32768) >> 16) + 16);
}
int blue_difference(const std::uint8_t* bgr) {
  return ((-9714 * bgr[2] - 19070 * bgr[1] + 28784 * bgr[0] + (128 << 16) + 32768) >> 16);
}
int red_difference(const std::uint8_t* bgr) {
  return ((28784 * bgr[2] - 24103 * bgr[1] - 4681 * bgr[0] + (128 << 16) + 32768) >> 16);
}

/// How much of each pixel of the box shows, out of 255.
std::vector<std::uint8_t> mask_of(CornerBox box, CornerShape shape, float opacity) {
  std::vector<std::uint8_t> mask(std::size_t{box.width} * box.height);
  for (std::uint32_t y = 0; y < box.height; ++y) {
    for (std::uint32_t x = 0; x < box.width; ++x) {
      mask[std::size_t{y} * box.width + x] = byte(coverage(shape, box, x, y) * opacity * 255);
    }
  }
  return mask;
}

void fill_bgra(CornerStamp& stamp, const Scaled& scaled) { stamp.color = scaled.bgr(); }

void fill_nv12(CornerStamp& stamp, const Scaled& scaled, bool fresh_mask) {
  const CornerBox box = stamp.box;
  const std::uint8_t* bgr = scaled.bgr().data();
  stamp.color.resize(std::size_t{box.width} * box.height);
  for (std::size_t at = 0; at < stamp.color.size(); ++at) stamp.color[at] = luma(bgr + at * 3);
  stamp.chroma.resize(stamp.color.size() / 2);
  if (fresh_mask) stamp.chroma_alpha.resize(stamp.color.size() / 4);
  for (std::uint32_t y = 0; y < box.height; y += 2) {
    for (std::uint32_t x = 0; x < box.width; x += 2) {
      int alpha_sum = 0;
      int u = 0;
      int v = 0;
      for (std::uint32_t dy = 0; dy < 2; ++dy) {
        for (std::uint32_t dx = 0; dx < 2; ++dx) {
          const std::size_t at = std::size_t{y + dy} * box.width + x + dx;
          const int alpha = stamp.alpha[at];
          alpha_sum += alpha;
          u += blue_difference(bgr + at * 3) * alpha;
          v += red_difference(bgr + at * 3) * alpha;
        }
      }
      const std::size_t block = std::size_t{y / 2} * (box.width / 2) + x / 2;
      stamp.chroma[block * 2] = alpha_sum > 0 ? static_cast<std::uint8_t>((u + alpha_sum / 2) / alpha_sum) : 128;
      stamp.chroma[block * 2 + 1] = alpha_sum > 0 ? static_cast<std::uint8_t>((v + alpha_sum / 2) / alpha_sum) : 128;
      if (fresh_mask) stamp.chroma_alpha[block] = static_cast<std::uint8_t>((alpha_sum + 2) / 4);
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
                       capture::CaptureFormat format, const CornerStamp* previous) {
  CornerStamp stamp{.box = box, .format = format, .shape = shape, .opacity = std::clamp(opacity, 0.0F, 1.0F)};
  if (picture.width == 0 || picture.height == 0 ||
      picture.bgra.size() < std::size_t{picture.width} * picture.height * 4) {
    return stamp;
  }
  // The shape's edge is the same from one picture to the next.
  const bool same_mask = previous != nullptr && previous->box == box && previous->format == format &&
                         previous->shape == shape && previous->opacity == stamp.opacity && !previous->alpha.empty();
  if (same_mask) {
    stamp.alpha = previous->alpha;
    stamp.chroma_alpha = previous->chroma_alpha;
  } else {
    stamp.alpha = mask_of(box, shape, stamp.opacity);
  }
  const Scaled scaled(picture, box);
  if (format == capture::CaptureFormat::bgra) {
    fill_bgra(stamp, scaled);
  } else {
    fill_nv12(stamp, scaled, !same_mask);
  }
  return stamp;
}

capture::FramePtr stamped(const capture::RawFrame& frame, const CornerStamp& stamp) {
  auto drawn = std::make_shared<capture::RawFrame>();
  stamp_into(*drawn, frame, stamp);
  return drawn;
}

void stamp_into(capture::RawFrame& out, const capture::RawFrame& frame, const CornerStamp& stamp) {
  out.format = frame.format;
  out.width = frame.width;
  out.height = frame.height;
  out.bytes.assign(frame.bytes.begin(), frame.bytes.end());
  capture::RawFrame* const drawn = &out;
  const CornerBox box = stamp.box;
  if (stamp.format != frame.format || stamp.alpha.size() != std::size_t{box.width} * box.height ||
      box.x + box.width > frame.width || box.y + box.height > frame.height || box.x % 2 != 0 || box.y % 2 != 0) {
    return;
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
}

}  // namespace velnor::recording
