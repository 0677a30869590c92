#include "captures/member_scan.hpp"

namespace velnor::captures {
namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::size_t at() const { return at_; }
  bool done() const { return at_ >= text_.size(); }

  void skip_space() {
    while (!done() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) ++at_;
  }

  bool take(char c) {
    skip_space();
    if (done() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  /// A string, the opening quote included; its text without the quotes.
  std::optional<std::string_view> string() {
    if (done() || text_[at_] != '"') return std::nullopt;
    const std::size_t start = ++at_;
    for (; !done(); ++at_) {
      if (text_[at_] == '\\') {
        ++at_;
      } else if (text_[at_] == '"') {
        return text_.substr(start, at_++ - start);
      }
    }
    return std::nullopt;
  }

  /// Any value, nested ones whole.
  bool value() {
    skip_space();
    if (done()) return false;
    if (text_[at_] == '"') return string().has_value();
    if (text_[at_] != '{' && text_[at_] != '[') {
      while (!done() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ']' && text_[at_] != ' ' &&
             text_[at_] != '\n' && text_[at_] != '\r' && text_[at_] != '\t') {
        ++at_;
      }
      return !done();
    }
    for (std::size_t depth = 0; !done();) {
      const char c = text_[at_];
      if (c == '"') {
        if (!string()) return false;
        continue;
      }
      ++at_;
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return true;
    }
    return false;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> locate_member(std::string_view text, std::string_view key) {
  Scanner scanner(text);
  if (!scanner.take('{')) return std::nullopt;
  for (bool first = true;; first = false) {
    if (!first && !scanner.take(',')) return std::nullopt;
    scanner.skip_space();
    const auto name = scanner.string();
    if (!name || !scanner.take(':')) return std::nullopt;
    scanner.skip_space();
    const std::size_t start = scanner.at();
    if (!scanner.value()) return std::nullopt;
    if (*name == key) return std::pair(start, scanner.at());
  }
}

}  // namespace velnor::captures
