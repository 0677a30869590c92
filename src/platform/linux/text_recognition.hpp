#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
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

/// The picture with light text on a dark ground, as dark themes and terminals show it, made dark on light, the only
/// way round that the engine reads. It is turned in small cells: one with text in it by which way round the text
/// around it is, one with nothing on it by its own ground, so that a dark panel turns light as a whole, and one that
/// holds only the straight edge between two grounds line by line, so that the edge makes no dark bar.
std::vector<std::uint8_t> dark_text_on_light(const GreyPicture& picture);

/// A word as the engine read it: its text, box and confidence, as a line's are.
struct ReadWord {
  RecognizedLine read;
  /// Found in the language's word list.
  bool in_dictionary = false;
};

/// The line that a person reads in the words that the engine found on one: without the words that are no text, such
/// as an icon or a switch beside it read as letters, its box theirs and its confidence their mean. None when no word
/// is left.
std::optional<RecognizedLine> line_of_words(std::span<const ReadWord> words);

/// The lines that the engine found, each as its words, put together where a person reads one line: side by side on a
/// row, of about one height, and no more than a few characters apart, as a terminal's or a table's columns stand, which
/// the engine finds apart. Each is the indices of its pieces, left to right; every piece with words is in one.
std::vector<std::vector<std::size_t>> lines_side_by_side(std::span<const std::vector<ReadWord>> found);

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
