#include "captures/ocr.hpp"

#include <algorithm>
#include <cmath>

#include "base/text.hpp"
#include "image/png.hpp"

namespace velnor::captures::ocr {
namespace {

constexpr float kMinConfidence = 0.3f;
constexpr float kSingleCharacterConfidence = 0.9f;
/// Text lower than this many pixels is not read.
constexpr std::uint32_t kMinTextHeight = 10;
/// A PNG's signature and the start of its header, up to the picture's size.
constexpr std::size_t kHeaderBytes = 24;

std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

std::vector<std::uint8_t> grey(const image::RgbaImage& picture) {
  std::vector<std::uint8_t> out(std::size_t{picture.width} * picture.height);
  const auto [r, g, b] = image::kRgbaLuma;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint8_t* p = picture.bytes.data() + i * 4;
    out[i] = static_cast<std::uint8_t>(static_cast<float>(p[0]) * r + static_cast<float>(p[1]) * g +
                                       static_cast<float>(p[2]) * b);
  }
  return out;
}

double rounded_confidence(float confidence) { return std::round(double{confidence} * 100) / 100; }

/// Boxes come from stored records too, where any 64-bit value may stand: their sums and areas are taken wider.
using Wide = __int128;

}  // namespace

std::string OcrError::text() const {
  if (kind == Kind::unavailable) return "text recognition isn't available on this system";
  return "reading the text failed: " + message;
}

std::vector<Found> keep_readable(std::vector<platform::RecognizedLine> lines) {
  std::vector<Found> kept;
  for (auto& line : lines) {
    if (line.confidence < kMinConfidence) continue;
    const std::string_view trimmed = text::trim(line.text);
    if (trimmed.empty()) continue;
    if (characters(trimmed) == 1 && line.confidence < kSingleCharacterConfidence) continue;
    kept.push_back(std::move(line));
  }
  return kept;
}

Result<std::vector<Found>, OcrError> recognize(std::string_view png, platform::TextRecognizer& recognizer) {
  if (png.size() < kHeaderBytes) {
    return std::unexpected(OcrError{OcrError::Kind::failed, "the frame's PNG header could not be read"});
  }
  const auto picture = image::decode_rgba_png(png);
  if (!picture) return std::unexpected(OcrError{OcrError::Kind::failed, "the frame's PNG could not be decoded"});
  const std::vector<std::uint8_t> pixels = grey(*picture);
  auto lines = recognizer.recognize({picture->width, picture->height, pixels}, kMinTextHeight);
  if (!lines) {
    const auto kind = lines.error().kind == platform::RecognitionError::Kind::unavailable ? OcrError::Kind::unavailable
                                                                                          : OcrError::Kind::failed;
    return std::unexpected(OcrError{kind, std::move(lines.error().message)});
  }
  return keep_readable(std::move(*lines));
}

TextPass in_reading_order(std::vector<Found> found) {
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.y, a.x, a.height) < std::tie(b.y, b.x, b.height);
  });
  const auto by_x = [](const Found& a, const Found& b) { return a.x < b.x; };
  std::size_t row_start = 0;
  std::int64_t row_top = 0;
  std::int64_t row_bottom = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::int64_t height = std::max<std::int64_t>(found[i].height, 0);
    const std::int64_t top = found[i].y;
    const std::int64_t bottom = top + height;
    if (i > 0) {
      const std::int64_t smaller = std::min(row_bottom - row_top, height);
      const std::int64_t overlap = std::min(bottom, row_bottom) - std::max(top, row_top);
      if (smaller >= 1 && 2 * overlap > smaller) {
        row_top = std::min(row_top, top);
        row_bottom = std::max(row_bottom, bottom);
        continue;
      }
      std::stable_sort(found.begin() + std::ptrdiff_t(row_start), found.begin() + std::ptrdiff_t(i), by_x);
      row_start = i;
    }
    row_top = top;
    row_bottom = bottom;
  }
  std::stable_sort(found.begin() + std::ptrdiff_t(row_start), found.end(), by_x);

  TextPass pass{.engine = std::string(kEngine)};
  pass.lines.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    Found& line = found[i];
    pass.lines.push_back({.id = "t" + std::to_string(i + 1),
                          .text = std::move(line.text),
                          .bbox = {line.x, line.y, line.width, line.height},
                          .confidence = rounded_confidence(line.confidence),
                          .clipped = false});
  }
  return pass;
}

Result<TextPass, OcrError> read(std::string_view png, platform::TextRecognizer& recognizer) {
  auto found = recognize(png, recognizer);
  if (!found) return std::unexpected(std::move(found.error()));
  return in_reading_order(std::move(*found));
}

std::optional<TextLine> in_crop(const TextLine& line, const image::PixelRect& crop) {
  const auto [x, y, w, h] = line.bbox;
  if (Wide{w} * h <= 0) return std::nullopt;
  const std::int64_t cx = crop.x, cy = crop.y, cw = crop.width, ch = crop.height;
  // Within the crop, so that each fits in 64 bits again.
  const auto iw = static_cast<std::int64_t>(std::max<Wide>(0, std::min<Wide>(cx + cw, Wide{x} + w) - std::max(x, cx)));
  const auto ih = static_cast<std::int64_t>(std::max<Wide>(0, std::min<Wide>(cy + ch, Wide{y} + h) - std::max(y, cy)));
  if (static_cast<double>(Wide{iw} * ih) / static_cast<double>(Wide{w} * h) < 0.5) return std::nullopt;
  TextLine kept = line;
  kept.bbox = {std::max(x, cx) - cx, std::max(y, cy) - cy, iw, ih};
  kept.clipped = iw != w || ih != h;
  return kept;
}

std::optional<TextPass> pass_in_crop(const TextPass& pass, const image::PixelRect& crop) {
  TextPass kept{.engine = pass.engine};
  for (const auto& line : pass.lines) {
    if (auto inside = in_crop(line, crop)) kept.lines.push_back(std::move(*inside));
  }
  if (kept.lines.empty()) return std::nullopt;
  return kept;
}

std::optional<TextPass> pass_outside(const TextPass& pass, std::span<const Region> regions) {
  if (regions.empty()) return pass;
  const auto covered = [&](const TextLine& line) {
    const auto [x, y, w, h] = line.bbox;
    if (w <= 0 || h <= 0) return false;
    return std::any_of(regions.begin(), regions.end(), [&](const Region& r) {
      return r.width > 0 && r.height > 0 && r.x < Wide{x} + w && x < Wide{r.x} + r.width && r.y < Wide{y} + h &&
             y < Wide{r.y} + r.height;
    });
  };
  TextPass kept{.engine = pass.engine};
  for (const auto& line : pass.lines) {
    if (!covered(line)) kept.lines.push_back(line);
  }
  if (kept.lines.empty()) return std::nullopt;
  return kept;
}

}  // namespace velnor::captures::ocr
