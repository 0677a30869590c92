#include "capture/stream/converter.hpp"

#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velnor::capture {
namespace {

using platform::Rows;
using platform::ScreenImage;

constexpr std::size_t kMostSpares = 3;
/// How many output rows away the scaling filter may carry a change.
constexpr int kFilterReach = 2;

std::uint32_t crop(int length, std::uint32_t cell) {
  const auto whole = static_cast<std::uint32_t>(length);
  return whole < cell ? whole : whole - whole % cell;
}

/// Two rows share their chroma, so they are converted together.
Rows in_pairs(Rows rows, int height) { return Rows{rows.first & ~1, (rows.end + 1) & ~1}.within(height); }

const std::uint8_t* row_of(const ScreenImage& image, int row) {
  return image.pixels + std::ptrdiff_t{row} * image.stride();
}

void write_nv12(const ScreenImage& image, Rows rows, RawFrame& frame) {
  const std::size_t stride = frame.stride();
  std::uint8_t* luma = frame.bytes.data() + stride * rows.first;
  std::uint8_t* chroma = frame.bytes.data() + frame.chroma_offset() + stride * rows.first / 2;
  libyuv::ARGBToNV12(row_of(image, rows.first), image.stride(), luma, static_cast<int>(stride), chroma,
                     static_cast<int>(stride), static_cast<int>(frame.width), rows.count());
}

void write_bgra(const ScreenImage& image, Rows rows, RawFrame& frame) {
  constexpr std::uint32_t kOpaque = 0xff000000;
  const std::size_t stride = frame.stride();
  for (int row = rows.first; row < rows.end; ++row) {
    const std::uint8_t* from = row_of(image, row);
    std::uint8_t* to = frame.bytes.data() + stride * row;
    for (std::size_t at = 0; at < stride; at += 4) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, from + at, 4);
      pixel |= kOpaque;
      std::memcpy(to + at, &pixel, 4);
    }
  }
}

/// Copies all but the `changed` rows.
void carry_over(const RawFrame& from, Rows changed, RawFrame& to) {
  const auto copy = [&](std::size_t begin, std::size_t end) {
    std::copy(from.bytes.data() + begin, from.bytes.data() + end, to.bytes.data() + begin);
  };
  const std::size_t first = to.stride() * changed.first;
  const std::size_t end = to.stride() * changed.end;
  copy(0, first);
  if (to.format == CaptureFormat::bgra) return copy(end, to.bytes.size());
  copy(end, to.chroma_offset() + first / 2);
  copy(to.chroma_offset() + end / 2, to.bytes.size());
}

}  // namespace

PixelSize fit_within(PixelSize source, std::optional<PixelSize> cap) {
  std::uint64_t width = source.width;
  std::uint64_t height = source.height;
  if (cap && (width > cap->width || height > cap->height)) {
    const bool width_binds = cap->width * height <= cap->height * width;
    width = width_binds ? cap->width : std::uint64_t{source.width} * cap->height / source.height;
    height = width_binds ? std::uint64_t{source.height} * cap->width / source.width : cap->height;
  }
  const auto even = [](std::uint64_t length) { return std::max(static_cast<std::uint32_t>(length) & ~1U, 2U); };
  return {even(width), even(height)};
}

FrameConverter::FrameConverter(CaptureFormat format, PixelSize grid, std::optional<PixelSize> max_output)
    : format_(format), grid_(grid), max_output_(max_output) {}

FramePtr FrameConverter::convert(const ScreenImage& image) {
  adapt_to({crop(image.width, grid_.width), crop(image.height, grid_.height)});
  ScreenImage source = image;
  if (!previous_) source.changed = {0, image.height};
  if (output_ != cropped_) source = scale(source);

  const Rows rows = in_pairs(source.changed, static_cast<int>(output_.height));
  const std::shared_ptr<RawFrame> frame = blank_frame();
  if (previous_) carry_over(*previous_, rows, *frame);
  (format_ == CaptureFormat::nv12 ? write_nv12 : write_bgra)(source, rows, *frame);
  previous_ = frame;
  return frame;
}

void FrameConverter::adapt_to(PixelSize cropped) {
  if (std::exchange(cropped_, cropped) == cropped) return;
  output_ = fit_within(cropped_, max_output_);
  scaled_.resize(output_ == cropped_ ? 0 : std::size_t{output_.width} * output_.height * 4);
  spares_ = std::make_shared<Spares>();
  previous_.reset();
}

/// Fresh memory costs more in page faults than converting a whole picture does.
std::shared_ptr<RawFrame> FrameConverter::blank_frame() {
  std::unique_ptr<RawFrame> frame;
  if (const auto spares = spares_->lock(); !spares->empty()) {
    frame = std::move(spares->back());
    spares->pop_back();
  }
  if (!frame) {
    frame = std::make_unique<RawFrame>(format_, output_.width, output_.height);
    const std::size_t plane = frame->stride() * output_.height;
    frame->bytes.resize(format_ == CaptureFormat::nv12 ? plane + plane / 2 : plane);
  }
  return {frame.release(), [home = std::weak_ptr(spares_)](RawFrame* released) {
            std::unique_ptr<RawFrame> spare(released);
            const auto pool = home.lock();
            if (!pool) return;
            if (const auto spares = pool->lock(); spares->size() < kMostSpares) spares->push_back(std::move(spare));
          }};
}

/// Scaling before converting is the faster order, and keeps more of the chroma.
ScreenImage FrameConverter::scale(const ScreenImage& image) {
  ScreenImage scaled{scaled_.data(), static_cast<int>(output_.width), static_cast<int>(output_.height)};
  const auto scaled_row = [&](int row) {
    return static_cast<int>(std::int64_t{row} * scaled.height / cropped_.height);
  };
  scaled.changed =
      Rows{scaled_row(image.changed.first) - kFilterReach, scaled_row(image.changed.end) + kFilterReach}.within(
          scaled.height);
  libyuv::ARGBScaleClip(image.pixels, image.stride(), static_cast<int>(cropped_.width),
                        static_cast<int>(cropped_.height), scaled_.data(), scaled.stride(), scaled.width, scaled.height,
                        0, scaled.changed.first, scaled.width, scaled.changed.count(), libyuv::kFilterBox);
  return scaled;
}

}  // namespace velnor::capture
