#include "captures/ids.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <random>

#include "base/time_text.hpp"

namespace velnor::captures {
namespace {

constexpr std::array<std::string_view, 32> kOnsets{"bl", "br", "dh", "dr", "dw", "fl", "fr", "gh", "gl", "gr", "kh",
                                                   "kl", "kr", "kw", "pl", "pr", "rh", "sh", "sk", "sl", "sm", "sn",
                                                   "sp", "st", "sw", "th", "tr", "tw", "vl", "vr", "zh", "zr"};
constexpr std::array<std::string_view, 4> kFirstVowels{"a", "e", "i", "o"};
constexpr std::array<std::string_view, 16> kConsonants{"b", "d", "f", "g", "h", "k", "l", "m",
                                                       "n", "p", "r", "s", "t", "v", "w", "z"};
constexpr std::array<std::string_view, 4> kSecondVowels{"a", "o", "u", "y"};
constexpr std::array<std::string_view, 16> kCodas{"d", "k",  "l",  "lk", "m",  "n",  "nd", "ns",
                                                  "r", "rk", "rn", "s",  "sh", "st", "th", "x"};

/// Real words that the tables can form, kept out of ids so that none reads as a word.
constexpr std::array<std::string_view, 26> kBlockedCaptureWords{
    "bravos",  "flavor", "tremor",  "slogan", "dragon", "dragons", "flagon", "flagons", "glamor",
    "slalom",  "triton", "trigon",  "sharon", "shalom", "thorax",  "spinal", "tribal",  "blazon",
    "blazons", "proton", "protons", "shamus", "brogan", "trepan",  "tripod", "dramas"};

constexpr std::array<std::string_view, 10> kShortConsonants{"b", "d", "f", "g", "k", "l", "m", "r", "v", "z"};
constexpr std::array<std::string_view, 4> kShortVowels{"a", "i", "o", "u"};
constexpr std::array<std::string_view, 34> kBlockedShortWords{
    "radar", "rabid", "rigid", "lurid", "livid", "valid", "modal", "moral", "mural", "rural", "kabob", "kabul",
    "dolor", "molar", "gulag", "rumor", "rigor", "vigor", "favor", "valor", "vivid", "durum", "labor", "fugal",
    "lobar", "farad", "ramal", "lagom", "rival", "mogul", "lidar", "kilim", "damar", "libor"};

std::mt19937_64& generator() {
  thread_local std::mt19937_64 engine(std::random_device{}());
  return engine;
}

template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& table) {
  return table[std::uniform_int_distribution<std::size_t>(0, N - 1)(generator())];
}

template <std::size_t N>
bool is_in(const std::array<std::string_view, N>& table, std::string_view text) {
  return std::ranges::find(table, text) != table.end();
}

/// Takes a member of the table off the front of `rest`, trying its members of `size` letters.
template <std::size_t N>
bool take(std::string_view& rest, const std::array<std::string_view, N>& table, std::size_t size) {
  if (rest.size() < size || !is_in(table, rest.substr(0, size))) return false;
  rest.remove_prefix(size);
  return true;
}

bool is_short_word(std::string_view word) {
  return word.size() == 5 && take(word, kShortConsonants, 1) && take(word, kShortVowels, 1) &&
         take(word, kShortConsonants, 1) && take(word, kShortVowels, 1) && take(word, kShortConsonants, 1);
}

bool is_capture_word(std::string_view word) {
  if (word.size() != 6 && word.size() != 7) return false;
  const std::size_t coda = word.size() - 5;
  return take(word, kOnsets, 2) && take(word, kFirstVowels, 1) && take(word, kConsonants, 1) &&
         take(word, kSecondVowels, 1) && take(word, kCodas, coda) && word.empty();
}

}  // namespace

bool is_safe_segment(std::string_view text) {
  if (text.empty() || text == "." || text.contains("..")) return false;
  return std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
  });
}

std::string capture_short_id() {
  for (;;) {
    std::string word = fmt::format("{}{}{}{}{}", pick(kOnsets), pick(kFirstVowels), pick(kConsonants),
                                   pick(kSecondVowels), pick(kCodas));
    if (!is_in(kBlockedCaptureWords, word)) return word;
  }
}

std::string short_id() {
  for (;;) {
    std::string word = fmt::format("{}{}{}{}{}", pick(kShortConsonants), pick(kShortVowels), pick(kShortConsonants),
                                   pick(kShortVowels), pick(kShortConsonants));
    if (!is_in(kBlockedShortWords, word)) return word;
  }
}

std::string poll_session_id() { return fmt::format("{}-{}", short_id(), capture_short_id()); }

std::string timestamp_slug_ms(WallTime time) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(time);
  const auto day = std::chrono::floor<std::chrono::days>(ms);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock(ms - day);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}-{:03}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count(), clock.subseconds().count());
}

std::string timestamp_slug(WallTime time) { return timestamp_slug_ms(time).substr(0, 15); }

std::optional<std::string> trailing_short_id(std::string_view name) {
  const std::size_t dash = name.rfind('-');
  const std::string_view word = dash == std::string_view::npos ? name : name.substr(dash + 1);
  if (is_short_word(word) || is_capture_word(word)) return std::string(word);
  return std::nullopt;
}

std::string now_stamp() { return to_rfc3339(std::chrono::system_clock::now()); }

}  // namespace velnor::captures
