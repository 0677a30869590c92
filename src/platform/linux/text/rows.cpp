// Where the engine, reading a screen as scattered text, cuts one line into pieces: a terminal's or a table's columns,
// and words that stand a few characters apart, are found as lines of their own, and a piece of one glyph is read out of
// the context that its neighbours give it.

#include <algorithm>
#include <optional>

#include "base/text.hpp"
#include "platform/linux/text_recognition.hpp"

namespace velnor::platform {
namespace {

/// Pieces further apart than this many characters are columns that a person reads apart, such as two windows' text.
constexpr std::int64_t kMostGapCharacters = 8;
/// How much taller one piece may stand than the other, in tenths, for both to be of one line: a word with descenders
/// beside one without.
constexpr std::int64_t kMostTallerTenths = 16;

/// Below this, a short word may be a shape that the engine read as letters.
constexpr float kSureConfidence = 0.7f;

struct Piece {
  std::int64_t x = 0, y = 0, right = 0, bottom = 0;
  std::int64_t ink = 0;
  std::int64_t characters = 0;
  /// Holds a word that is text rather than an icon or a switch read as one, and may join a line.
  bool worded = false;
};

/// A number, a word of the word list that the engine is sure of, or a longer one: "1", "to", "root", "-rw-r--r--"
/// rather than the "@" or "Cc" of an icon beside a label.
bool is_word(const ReadWord& word) {
  const std::u32string chars = text::decode(text::trim(word.read.text));
  // Of other scripts, a word of three characters or more: a symbol's glyph, such as "©" or "™", is one or two.
  const auto alphanumeric = [&](char32_t c) {
    return (c >= 0x80 && chars.size() > 2) || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
  };
  const auto digit = [](char32_t c) { return c >= '0' && c <= '9'; };
  if (chars.empty()) return false;
  if (std::ranges::all_of(chars, digit)) return true;
  // Two letters outside the word list are as likely the glyph of a logo or an icon, such as the "V" of one read "Vv".
  if (chars.size() <= 2) return word.in_dictionary && word.read.confidence >= kSureConfidence;
  return std::ranges::count_if(chars, alphanumeric) >= 2;
}

Piece piece_of(std::span<const ReadWord> words) {
  Piece piece{.x = INT64_MAX, .y = INT64_MAX, .right = INT64_MIN, .bottom = INT64_MIN};
  for (const ReadWord& word : words) {
    piece.x = std::min(piece.x, word.read.x);
    piece.y = std::min(piece.y, word.read.y);
    piece.right = std::max(piece.right, word.read.x + word.read.width);
    piece.bottom = std::max(piece.bottom, word.read.y + word.read.height);
    piece.ink += word.read.width;
    piece.characters += static_cast<std::int64_t>(text::count_chars(text::trim(word.read.text)));
    piece.worded = piece.worded || is_word(word);
  }
  return piece;
}

/// Whether `next`, to the right of `last`, continues its line.
bool continues(const Piece& last, const Piece& next) {
  const std::int64_t last_height = last.bottom - last.y;
  const std::int64_t next_height = next.bottom - next.y;
  const std::int64_t smaller = std::min(last_height, next_height);
  const std::int64_t larger = std::max(last_height, next_height);
  if (!last.worded || !next.worded || smaller <= 0 || larger * 10 > smaller * kMostTallerTenths) return false;
  const std::int64_t overlap = std::min(last.bottom, next.bottom) - std::max(last.y, next.y);
  if (2 * overlap <= smaller) return false;
  const std::int64_t characters = std::max<std::int64_t>(last.characters + next.characters, 1);
  // A character's width from the pieces' own ink, or from their height where they hold none.
  const std::int64_t ink = last.ink + next.ink > 0 ? last.ink + next.ink : characters * smaller / 2;
  const std::int64_t gap = next.x - last.right;
  return gap * characters <= kMostGapCharacters * ink && next.right > last.right;
}

}  // namespace

std::vector<std::vector<std::size_t>> lines_side_by_side(std::span<const std::vector<ReadWord>> found) {
  std::vector<Piece> pieces;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < found.size(); ++i) {
    pieces.push_back(piece_of(found[i]));
    if (!found[i].empty()) order.push_back(i);
  }
  std::ranges::stable_sort(order, {}, [&](std::size_t i) { return pieces[i].x; });
  std::vector<std::vector<std::size_t>> lines;
  for (const std::size_t i : order) {
    const Piece& next = pieces[i];
    std::optional<std::size_t> best;
    std::int64_t best_overlap = 0;
    for (std::size_t line = 0; line < lines.size(); ++line) {
      const Piece& last = pieces[lines[line].back()];
      if (!continues(last, next)) continue;
      const std::int64_t overlap = std::min(last.bottom, next.bottom) - std::max(last.y, next.y);
      if (!best || overlap > best_overlap) {
        best = line;
        best_overlap = overlap;
      }
    }
    if (best) {
      lines[*best].push_back(i);
    } else {
      lines.push_back({i});
    }
  }
  return lines;
}

}  // namespace velnor::platform
