#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json/value.hpp"

namespace velnor::json {

enum class Style { compact, pretty };

/// Builds JSON text, placing the commas and the indentation. It cannot fail: a number that is not finite becomes null,
/// and malformed UTF-8 becomes U+FFFD.
class Writer {
 public:
  explicit Writer(Style style) : style_(style) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view name);

  void null() { raw("null"); }
  void boolean(bool flag) { raw(flag ? "true" : "false"); }
  void integer(std::int64_t number);
  void integer(std::uint64_t number);
  /// The shortest text that reads back to the same number, and that is never taken for an integer.
  void number(double number);
  void number(float number);
  void string(std::string_view text);
  void value(const Value& value);
  void raw(std::string_view json);

  std::string take() && { return std::move(text_); }

 private:
  enum class Position { first, next, after_key };

  void open(char bracket);
  void close(char bracket);
  void separate();
  void new_line();

  std::string text_;
  Style style_;
  Position position_ = Position::after_key;
  std::size_t depth_ = 0;
};

}  // namespace velnor::json
