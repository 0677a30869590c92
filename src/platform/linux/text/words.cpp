#include <algorithm>
#include <cmath>

#include "base/text.hpp"
#include "platform/linux/text_recognition.hpp"

namespace velnor::platform {
namespace {

/// Below this, the engine has read shapes that are no letters: a picture's edge, a texture, an outline.
constexpr float kLeastWordConfidence = 0.7f;
/// Where a word's growth with its characters is taken for the width of one, it is at most this many times the ink
/// shared among them.
constexpr double kMostGrowth = 1.25;
/// In characters.
constexpr double kOneSpaceGap = 1.6;
constexpr double kRoomBesideLetters = 0.3;
/// A word of this confidence or more, though under the floor above, is kept among the confident words of its line when
/// it stands no taller than they do: the engine doubts such a word between look-alike glyphs, such as "0" and "O" in
/// "pts/0", rather than in the strokes of a shape.
constexpr float kLeastDoubtedWordConfidence = 0.2f;
/// A word of two characters stands for its line's text only at this confidence and in the word list.
constexpr float kSureShort = 0.9f;
/// A word of this many characters or fewer, outside the word list, may be an icon, a switch or a box read as letters.
constexpr std::size_t kMostIconCharacters = 2;
/// How much taller than the line's letters such a word must stand to be taken for one, in tenths.
constexpr std::int64_t kIconTallerTenths = 13;

bool all_digits(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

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
  // A digit is as wide as it is high in many faces, and is seldom an icon's shape.
  return characters == 1 && square && word.read.height * 10 >= letters * 9 && !all_digits(text::trim(word.read.text));
}

/// Letters and digits of the Latin alphabet, two at least, or a number: a word rather than a symbol's glyph.
bool is_text(std::string_view word) {
  const auto latin = std::ranges::count_if(
      word, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  return latin >= 2 || all_digits(word);
}

/// Whether a word of little confidence is a doubted word of the line rather than a shape beside it.
/// One character is such a word only where it is a digit between confident words, such as a listing's count of links:
/// a border or a bar beside a line's text is read as one too, at its ends.
bool doubted_among(const ReadWord& word, std::span<const ReadWord* const> line) {
  std::int64_t letters = 0;
  bool before = false;
  bool after = false;
  for (const ReadWord* other : line) {
    // Beside an icon's glyph, such as a "©" read sure, a doubted word is a shape too.
    if (other->read.confidence < kLeastWordConfidence || !is_text(text::trim(other->read.text))) continue;
    letters = std::max(letters, other->read.height);
    before = before || other->read.x < word.read.x;
    after = after || other->read.x > word.read.x;
  }
  const std::string_view text = text::trim(word.read.text);
  if (!is_text(text)) return false;
  if (text::count_chars(text) < 2 && !(all_digits(text) && before && after)) return false;
  return letters > 0 && word.read.height * 10 < letters * kIconTallerTenths;
}

/// Letters and digits, of any script: what a word must have two of for its line to be text rather than a row of
/// buttons' glyphs.
std::size_t letters_in(std::string_view word) {
  const std::u32string chars = text::decode(word);
  return static_cast<std::size_t>(std::count_if(chars.begin(), chars.end(), [](char32_t c) {
    return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }));
}

/// The width of one character in the words of a line. Their ink shared among their characters falls short of it by the
/// room that the first and last letters leave beside them; how much a word's ink grows with each character more does
/// not, and is taken where the words have lengths enough to tell it and it is of the same order.
double character_width(std::span<const ReadWord* const> words) {
  double n = 0, sum_x = 0, sum_y = 0, sum_xx = 0, sum_xy = 0;
  std::int64_t ink = 0, characters = 0;
  for (const ReadWord* word : words) {
    const auto x = static_cast<double>(text::count_chars(text::trim(word->read.text)));
    const auto y = static_cast<double>(word->read.width);
    n += 1;
    sum_x += x;
    sum_y += y;
    sum_xx += x * x;
    sum_xy += x * y;
    ink += word->read.width;
    characters += static_cast<std::int64_t>(x);
  }
  if (characters == 0) return 0;
  const double shared = static_cast<double>(ink) / static_cast<double>(characters);
  const double spread = n * sum_xx - sum_x * sum_x;
  const double slope = spread > 0 ? (n * sum_xy - sum_x * sum_y) / spread : 0;
  return slope >= shared && slope <= kMostGrowth * shared ? slope : shared;
}

/// The spaces between two words of a line, so that a terminal's or a table's columns keep their places: one for a gap
/// of less than `kOneSpaceGap` characters, which is what a space between two words of any face leaves, and otherwise
/// as many as the gap holds characters, less the room beside the letters.
std::size_t spaces_between(const ReadWord& left, const ReadWord& right, double character) {
  if (character <= 0) return 1;
  const double gap = static_cast<double>(right.read.x - (left.read.x + left.read.width)) / character;
  if (gap < kOneSpaceGap) return 1;
  return static_cast<std::size_t>(std::clamp(std::round(gap - kRoomBesideLetters), 1.0, 400.0));
}

}  // namespace

std::optional<RecognizedLine> line_of_words(std::span<const ReadWord> words) {
  std::vector<const ReadWord*> kept_words;
  for (const ReadWord& word : words) {
    const std::string_view text = text::trim(word.read.text);
    if (text.empty() || word.read.confidence < kLeastDoubtedWordConfidence || looks_like_icon(word, words)) continue;
    kept_words.push_back(&word);
  }
  std::vector<const ReadWord*> sure;
  for (const ReadWord* word : kept_words) {
    if (word->read.confidence >= kLeastWordConfidence || doubted_among(*word, kept_words)) sure.push_back(word);
  }
  kept_words = std::move(sure);
  const double character = character_width(kept_words);
  std::optional<RecognizedLine> line;
  float confidence = 0;
  std::size_t kept = 0;
  std::int64_t right = 0;
  std::int64_t bottom = 0;
  bool worded = false;
  const ReadWord* before = nullptr;
  for (const ReadWord* at : kept_words) {
    const ReadWord& word = *at;
    const std::string_view text = text::trim(word.read.text);
    if (!line) {
      line = RecognizedLine{.x = word.read.x, .y = word.read.y};
    } else {
      line->text.append(spaces_between(*before, word, character), ' ');
    }
    before = at;
    line->text += text;
    // A number alone is text: a terminal's count or a table's cell. Two letters are as likely a logo's or an icon's
    // glyph, such as the "V" of one read "Vv", unless the engine is sure of a word of its list.
    const bool short_doubt =
        text::count_chars(text) <= 2 && !(word.in_dictionary && word.read.confidence >= kSureShort);
    worded = worded || (letters_in(text) >= 2 && !short_doubt) || all_digits(text);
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
