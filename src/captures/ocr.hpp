#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "captures/text_pass.hpp"
#include "image/pixels.hpp"
#include "platform/text_recognition.hpp"

/// Reading printed text off a capture: the engine's lines, filtered, put in reading order and numbered; and the lines
/// that belong to a crop or lie outside some regions. A read blocks for about a second: never on the main thread.
namespace velnor::captures::ocr {

/// What passes made here say they came from. Stored records carry it, and their readers rely on it.
inline constexpr std::string_view kEngine = "apple-vision";

/// One line as the engine found it, in pixels of the picture.
using Found = platform::RecognizedLine;

struct OcrError {
  enum class Kind { unavailable, failed };
  Kind kind = Kind::failed;
  std::string message;

  /// "text recognition isn't available on this system", or "reading the text failed: <message>".
  std::string text() const;
  Error to_error() const { return Error(text()); }
};

/// The lines of a PNG that are worth keeping, in the engine's order.
Result<std::vector<Found>, OcrError> recognize(std::string_view png, platform::TextRecognizer& recognizer);
/// Leaves out what the engine wasn't sure of, blank lines, and single characters that aren't quite certain.
std::vector<Found> keep_readable(std::vector<platform::RecognizedLine> lines);
/// Rows top to bottom, lines left to right within a row, numbered "t1", "t2", …
TextPass in_reading_order(std::vector<Found> found);

Result<TextPass, OcrError> read(std::string_view png, platform::TextRecognizer& recognizer);

/// The line re-based to the crop, when at least half of it lies inside; marked clipped when cut.
std::optional<TextLine> in_crop(const TextLine& line, const image::PixelRect& crop);
/// None when no line belongs. Ids are kept as they are.
std::optional<TextPass> pass_in_crop(const TextPass& pass, const image::PixelRect& crop);

/// A rectangle in pixels of the picture.
struct Region {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};
/// The lines that no region overlaps; with no regions, the whole pass. None when no line is left.
std::optional<TextPass> pass_outside(const TextPass& pass, std::span<const Region> regions);

}  // namespace velnor::captures::ocr
