#include "base/json/fault.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace velnor::json {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

/// Walks the grammar without building anything. Containers are kept on a stack of their own, so that nesting costs no
/// stack frames.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  /// The offset of the first byte that can't be part of one JSON value followed by white space.
  std::optional<std::size_t> first_fault() {
    for (;;) {
      skip_space();
      if (peek() == '{' || peek() == '[') {
        const char open = text_[at_++];
        skip_space();
        if (peek() == closer(open)) {
          ++at_;
        } else {
          open_.push_back(open);
          if (open == '{' && !key()) return at_;
          continue;
        }
      } else if (!scalar()) {
        return at_;
      }
      if (!after_value()) return at_;
      if (open_.empty()) return at_ == text_.size() ? std::nullopt : std::optional(at_);
    }
  }

 private:
  static char closer(char open) { return open == '{' ? '}' : ']'; }

  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

  void skip_space() {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
  }

  /// Closes what ends here, and takes the comma (and key) before the next value, if there is one.
  bool after_value() {
    for (skip_space(); !open_.empty(); skip_space()) {
      if (peek() == closer(open_.back())) {
        ++at_;
        open_.pop_back();
      } else if (peek() == ',') {
        ++at_;
        return open_.back() != '{' || key();
      } else {
        return false;
      }
    }
    return true;
  }

  bool key() {
    skip_space();
    if (peek() != '"' || !string()) return false;
    skip_space();
    if (peek() != ':') return false;
    ++at_;
    return true;
  }

  bool scalar() {
    const char c = peek();
    if (c == '"') return string();
    if (c == '-' || is_digit(c)) return number();
    for (const std::string_view word : {"true", "false", "null"}) {
      if (c != word.front()) continue;
      const std::string_view rest = text_.substr(at_, word.size());
      const auto [mismatch, _] = std::ranges::mismatch(rest, word);
      at_ += static_cast<std::size_t>(mismatch - rest.begin());
      return rest == word;
    }
    return false;
  }

  bool string() {
    for (++at_; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') continue;
      const char escaped = ++at_ < text_.size() ? text_[at_] : '\0';
      if (escaped == 'u') {
        for (int digit = 0; digit < 4; ++digit) {
          if (!is_hex(++at_ < text_.size() ? text_[at_] : '\0')) return false;
        }
      } else if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos || escaped == '\0') {
        return false;
      }
    }
    return false;
  }

  bool digits() {
    if (!is_digit(peek())) return false;
    while (is_digit(peek())) ++at_;
    return true;
  }

  bool number() {
    if (peek() == '-') ++at_;
    if (peek() == '0') {
      ++at_;
    } else if (!digits()) {
      return false;
    }
    if (peek() == '.') {
      ++at_;
      if (!digits()) return false;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!digits()) return false;
    }
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string open_;
};

}  // namespace

std::optional<std::string> fault_position(std::string_view text) {
  const auto at = Scanner(text).first_fault();
  if (!at) return std::nullopt;
  const std::string_view before = text.substr(0, *at);
  const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  return fmt::format("line {}, column {}", std::ranges::count(before, '\n') + 1, *at - line_start + 1);
}

}  // namespace velnor::json
