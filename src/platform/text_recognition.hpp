#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace velnor::platform {

/// One line of printed text, as the engine read it.
struct RecognizedLine {
  /// As the engine gave it, spaces kept.
  std::string text;
  /// In pixels of the picture, from its top left corner.
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  /// From 0 to 1.
  float confidence = 0;

  bool operator==(const RecognizedLine&) const = default;
};

/// A picture of one byte of brightness a pixel, rows packed.
struct GreyPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> bytes;
};

struct RecognitionError {
  enum class Kind {
    /// No engine can start here: nothing is installed to read with.
    unavailable,
    failed,
  };
  Kind kind = Kind::failed;
  std::string message;
};

/// Reads printed text off pictures, accurately rather than fast, with the language's word lists. A read blocks its
/// thread for about a second for a full screen; any thread may call, and threads that read at once each get an engine
/// of their own.
class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;

  /// The lines in the engine's order. Text less than `min_height` pixels high is not read.
  virtual Result<std::vector<RecognizedLine>, RecognitionError> recognize(const GreyPicture& picture,
                                                                          std::uint32_t min_height) = 0;
};

}  // namespace velnor::platform
