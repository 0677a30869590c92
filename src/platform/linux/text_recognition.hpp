#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/fsutil.hpp"
#include "platform/text_recognition.hpp"

namespace velnor::platform {

/// Rows of a picture that one engine reads: [start, end), of which it owns the lines whose centre lies in
/// [own_begin, own_end). Owned parts follow each other without a gap.
struct TextBand {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t own_begin = 0;
  std::uint32_t own_end = 0;
  bool operator==(const TextBand&) const = default;
};

/// Bands of at most `longest` rows, and as many as `readers` where the picture is tall enough to share.
std::vector<TextBand> text_bands(std::uint32_t height, std::uint32_t longest, std::uint32_t readers);

/// How long a text reader is kept once no reading needs it.
inline constexpr std::chrono::milliseconds kKeepIdleReaders{3000};

/// The program that reads text, beside the running one.
inline constexpr std::string_view kTextReaderProgram = "velnor-text-reader";

/// English text through the system's trained data, or through that in `data_folder`, read by text readers: processes
/// that start when reading does, one for each read under way, and end once none has been needed for `keep_idle`. It
/// never fails to open: a missing reader or engine is told by each read.
std::unique_ptr<TextRecognizer> open_text_recognizer(std::optional<fs::path> data_folder = std::nullopt,
                                                     std::chrono::milliseconds keep_idle = kKeepIdleReaders);

}  // namespace velnor::platform
