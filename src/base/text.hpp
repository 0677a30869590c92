#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// UTF-8 text. A "character" is a code point; a malformed byte counts as one character, U+FFFD.
namespace velnor::text {

/// Removes Unicode white space.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
/// Joins the words between runs of white space with single spaces, so that the result is one trimmed line.
std::string collapse_spaces(std::string_view text);

std::size_t count_chars(std::string_view text);
std::string_view first_chars(std::string_view text, std::size_t count);
/// The longest start of at most `limit` bytes that doesn't end inside a character.
std::string_view first_bytes(std::string_view text, std::size_t limit);

bool is_utf8(std::string_view bytes);
/// Replaces what is malformed with U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);
std::u32string decode(std::string_view text);
std::string encode(std::u32string_view chars);

/// Unicode white space.
bool is_space(char32_t c);

/// The first character in capitals, which may make it several: "ßig" becomes "SSig".
std::string upper_first(std::string_view text);

std::string to_lower_ascii(std::string_view text);
std::string to_upper_ascii(std::string_view text);

/// In double quotes, with quotes, backslashes and characters that don't print escaped: `"a\tb\u{7f}"`. For showing a
/// stranger's text in a message.
std::string quoted(std::string_view text);

/// Keeps empty pieces: n separators give n + 1 pieces.
std::vector<std::string_view> split(std::string_view text, char separator);

/// The whole text must be the number, and the number must fit.
template <class T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace velnor::text
