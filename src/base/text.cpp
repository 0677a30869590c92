#include "base/text.hpp"

#include <fmt/core.h>
#include <simdjson.h>
#include <utf8proc.h>

namespace velnor::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

/// Takes the first character off a text that is not empty.
char32_t take_char(std::string_view& text) {
  utf8proc_int32_t code = 0;
  const auto size = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), std::ssize(text), &code);
  text.remove_prefix(size > 0 ? static_cast<std::size_t>(size) : 1);
  return size > 0 ? static_cast<char32_t>(code) : kReplacement;
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::string shift_letters(std::string_view text, char from, char to) {
  std::string result(text);
  for (char& c : result) {
    if (c >= from && c < from + 26) c = static_cast<char>(c - from + to);
  }
  return result;
}

bool is_printable(char32_t c) {
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  // Separators, controls and the like come last among the categories.
  return c == U' ' || (category != UTF8PROC_CATEGORY_CN && category < UTF8PROC_CATEGORY_ZS);
}

std::string escaped(char32_t c) {
  switch (c) {
    case U'"': return R"(\")";
    case U'\\': return R"(\\)";
    case U'\t': return R"(\t)";
    case U'\r': return R"(\r)";
    case U'\n': return R"(\n)";
    default: return is_printable(c) ? encode({&c, 1}) : fmt::format(R"(\u{{{:x}}})", static_cast<std::uint32_t>(c));
  }
}

/// The capitals of a character that has no single one: the unconditional mappings that Unicode's special casing gives
/// to letters a sentence may begin with.
std::u32string_view special_capitals(char32_t c) {
  switch (c) {
    case U'\u00DF': return U"SS";
    case U'\u0149': return U"\u02BCN";
    case U'\uFB00': return U"FF";
    case U'\uFB01': return U"FI";
    case U'\uFB02': return U"FL";
    case U'\uFB03': return U"FFI";
    case U'\uFB04': return U"FFL";
    case U'\uFB05':
    case U'\uFB06': return U"ST";
    default: return {};
  }
}

}  // namespace

bool is_space(char32_t c) {
  if ((c >= '\t' && c <= '\r') || c == 0x85) return true;
  const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

std::string upper_first(std::string_view text) {
  if (text.empty()) return {};
  std::string_view rest = text;
  const char32_t first = take_char(rest);
  const std::u32string_view special = special_capitals(first);
  const char32_t upper = static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(first)));
  return (special.empty() ? encode({&upper, 1}) : encode(special)) + std::string(rest);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string collapse_spaces(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  bool gap = false;
  while (!text.empty()) {
    const std::string_view before = text;
    const char32_t c = take_char(text);
    if (is_space(c)) {
      gap = true;
      continue;
    }
    if (gap && !result.empty()) result += ' ';
    gap = false;
    result.append(before.substr(0, before.size() - text.size()));
  }
  return result;
}

std::string_view trim_start(std::string_view text) {
  for (std::string_view rest = text; !rest.empty() && is_space(take_char(rest));) text = rest;
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    const std::string_view front = first_bytes(text, text.size() - 1);
    std::string_view last = text.substr(front.size());
    if (!is_space(take_char(last)) || !last.empty()) break;
    text = front;
  }
  return text;
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (; !text.empty(); ++count) take_char(text);
  return count;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::string_view rest = text;
  for (; count > 0 && !rest.empty(); --count) take_char(rest);
  return text.substr(0, text.size() - rest.size());
}

std::string_view first_bytes(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // No character has more than three continuation bytes, so a longer run can be cut anywhere.
  std::size_t end = limit;
  while (end > 0 && limit - end < 3 && is_continuation(text[end])) --end;
  return text.substr(0, is_continuation(text[end]) ? limit : end);
}

bool is_utf8(std::string_view bytes) { return bytes.empty() || simdjson::validate_utf8(bytes); }

std::string to_utf8_lossy(std::string_view bytes) {
  return is_utf8(bytes) ? std::string(bytes) : encode(decode(bytes));
}

std::u32string decode(std::string_view text) {
  std::u32string chars;
  while (!text.empty()) chars.push_back(take_char(text));
  return chars;
}

std::string encode(std::u32string_view chars) {
  std::string text;
  for (const char32_t c : chars) {
    utf8proc_uint8_t bytes[4];
    const auto size = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
    text.append(bytes, bytes + size);
  }
  return text;
}

std::string to_lower_ascii(std::string_view text) { return shift_letters(text, 'A', 'a'); }

std::string to_upper_ascii(std::string_view text) { return shift_letters(text, 'a', 'A'); }

std::string quoted(std::string_view text) {
  std::string result = "\"";
  for (const char32_t c : decode(text)) result += escaped(c);
  return result + '"';
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; (at = text.find(separator)) != std::string_view::npos; text.remove_prefix(at + 1)) {
    pieces.push_back(text.substr(0, at));
  }
  pieces.push_back(text);
  return pieces;
}

}  // namespace velnor::text
