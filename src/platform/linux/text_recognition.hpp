#pragma once

#include <chrono>
#include <memory>
#include <optional>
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

/// How long engines are kept once no reading needs them.
inline constexpr std::chrono::milliseconds kKeepIdleEngines{3000};

/// English text through the system's trained data, or through that in `data_folder`. It never fails to open: a missing
/// engine is told by each read.
std::unique_ptr<TextRecognizer> open_text_recognizer(std::optional<fs::path> data_folder = std::nullopt,
                                                     std::chrono::milliseconds keep_idle = kKeepIdleEngines);

}  // namespace velnor::platform
