#include <algorithm>

#include "base/text.hpp"
#include "platform/linux/text_recognition.hpp"

namespace velnor::platform {
namespace {

/// Below this, the engine has read shapes that are no letters: a picture's edge, a texture, an outline.
constexpr float kLeastWordConfidence = 0.7f;
/// A word of this many characters or fewer, outside the word list, may be an icon, a switch or a box read as letters.
constexpr std::size_t kMostIconCharacters = 2;
/// How much taller than the line's letters such a word must stand to be taken for one, in tenths.
constexpr std::int64_t kIconTallerTenths = 13;

/// An icon, a switch or a box beside a line's text, read as a word of it: a short word that stands well above the
/// line's letters, or one character as wide as it is tall that stands as high as they do, which a letter does not.
bool looks_like_icon(const ReadWord& word, std::span<const ReadWord> line) {
  const std::size_t characters = text::count_chars(text::trim(word.read.text));
  if (characters > kMostIconCharacters) return false;
  std::int64_t letters = 0;
  for (const ReadWord& other : line) {
    if (&other != &word) letters = std::max(letters, other.read.height);
  }
  if (letters == 0) return false;
  if (!word.in_dictionary && word.read.height * 10 >= letters * kIconTallerTenths) return true;
  const bool square = word.read.width * 10 >= word.read.height * 7 && word.read.width * 10 <= word.read.height * 14;
  return characters == 1 && square && word.read.height * 10 >= letters * 9;
}

/// Letters and digits, of any script: what a word must have two of for its line to be text rather than a row of
/// buttons' glyphs.
std::size_t letters_in(std::string_view word) {
  const std::u32string chars = text::decode(word);
  return static_cast<std::size_t>(std::count_if(chars.begin(), chars.end(), [](char32_t c) {
    return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }));
}

}  // namespace

std::optional<RecognizedLine> line_of_words(std::span<const ReadWord> words) {
  std::optional<RecognizedLine> line;
  float confidence = 0;
  std::size_t kept = 0;
  std::int64_t right = 0;
  std::int64_t bottom = 0;
  bool worded = false;
  for (const ReadWord& word : words) {
    const std::string_view text = text::trim(word.read.text);
    if (text.empty() || word.read.confidence < kLeastWordConfidence || looks_like_icon(word, words)) continue;
    if (!line) {
      line = RecognizedLine{.x = word.read.x, .y = word.read.y};
    } else {
      line->text += ' ';
    }
    line->text += text;
    worded = worded || letters_in(text) >= 2;
    line->x = std::min(line->x, word.read.x);
    line->y = std::min(line->y, word.read.y);
    right = std::max(right, word.read.x + word.read.width);
    bottom = std::max(bottom, word.read.y + word.read.height);
    confidence += word.read.confidence;
    ++kept;
  }
  if (!worded) return std::nullopt;
  line->width = right - line->x;
  line->height = bottom - line->y;
  line->confidence = confidence / static_cast<float>(kept);
  return line;
}

}  // namespace velnor::platform
