#include "base/json/writer.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "base/text.hpp"
#include "base/utility.hpp"

namespace velnor::json {
namespace {

template <class T, class... Format>
std::string digits_of(T number, Format... format) {
  std::array<char, 48> buffer;
  return {buffer.data(), std::to_chars(buffer.begin(), buffer.end(), number, format...).ptr};
}

template <std::floating_point T>
std::string float_text(T number) {
  if (!std::isfinite(number)) return "null";
  // Beyond this, fixed notation would show digits that the number doesn't hold.
  constexpr T kLargestFixed = std::is_same_v<T, float> ? 1e7 : 1e16;
  const T size = std::abs(number);
  if (size != 0 && (size < T(1e-5) || size >= kLargestFixed)) return digits_of(number, std::chars_format::scientific);
  std::string text = digits_of(number, std::chars_format::fixed);
  if (!text.contains('.')) text += ".0";
  return text;
}

bool needs_escape(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\'; }

void append_escaped(std::string& out, std::string_view text) {
  constexpr std::string_view kSpecial = "\"\\\b\f\n\r\t";
  constexpr std::string_view kLetters = "\"\\bfnrt";
  for (auto next = text.begin();; ++next) {
    const auto plain = next;
    next = std::find_if(next, text.end(), needs_escape);
    out.append(plain, next);
    if (next == text.end()) return;
    if (const std::size_t index = kSpecial.find(*next); index != std::string_view::npos) {
      out += {'\\', kLetters[index]};
    } else {
      out += fmt::format("\\u{:04x}", static_cast<int>(*next));
    }
  }
}

}  // namespace

void Writer::key(std::string_view name) {
  string(name);
  text_ += style_ == Style::pretty ? ": " : ":";
  position_ = Position::after_key;
}

void Writer::integer(std::int64_t number) { raw(digits_of(number)); }

void Writer::integer(std::uint64_t number) { raw(digits_of(number)); }

void Writer::number(double number) { raw(float_text(number)); }

void Writer::number(float number) { raw(float_text(number)); }

void Writer::string(std::string_view text) {
  separate();
  text_ += '"';
  if (text::is_utf8(text)) {
    append_escaped(text_, text);
  } else {
    append_escaped(text_, text::to_utf8_lossy(text));
  }
  text_ += '"';
}

void Writer::value(const Value& any) {
  std::visit(Overloaded{
                 [&](std::nullptr_t) { null(); },
                 [&](bool flag) { boolean(flag); },
                 [&](std::integral auto whole) { integer(whole); },
                 [&](double real) { number(real); },
                 [&](const std::string& text) { string(text); },
                 [&](const Array& array) {
                   begin_array();
                   for (const Value& element : array) value(element);
                   end_array();
                 },
                 [&](const Object& object) {
                   begin_object();
                   for (const auto& [name, member] : object) {
                     key(name);
                     value(member);
                   }
                   end_object();
                 },
             },
             any.data());
}

void Writer::raw(std::string_view json) {
  separate();
  text_ += json;
}

void Writer::open(char bracket) {
  separate();
  text_ += bracket;
  position_ = Position::first;
  ++depth_;
}

void Writer::close(char bracket) {
  --depth_;
  if (std::exchange(position_, Position::next) != Position::first) new_line();
  text_ += bracket;
}

void Writer::separate() {
  const Position position = std::exchange(position_, Position::next);
  if (position == Position::next) text_ += ',';
  if (position != Position::after_key) new_line();
}

void Writer::new_line() {
  if (style_ == Style::pretty) text_.append(1, '\n').append(2 * depth_, ' ');
}

}  // namespace velnor::json
