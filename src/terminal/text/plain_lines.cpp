#include "terminal/text/plain_lines.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <utility>

#include "base/text.hpp"

namespace velnor::terminal {
namespace {

constexpr char32_t kBell = 0x07;
constexpr char32_t kEscape = 0x1b;
constexpr char32_t kDelete = 0x7f;
constexpr std::size_t kTabWidth = 8;
constexpr std::size_t kMaxParameters = 12;

/// SGR parameters joined by ";". Empty is the default style.
using Style = std::string;

/// Splits at ";", but keeps an extended colour such as "38;2;255;0;0" together.
std::vector<std::string> attributes_of(std::string_view parameters) {
  const auto pieces = text::split(parameters, ';');
  std::vector<std::string> attributes;
  for (std::span rest(pieces); !rest.empty();) {
    std::size_t length = 1;
    if (rest.size() > 1 && (rest[0] == "38" || rest[0] == "48" || rest[0] == "58")) {
      length = std::min<std::size_t>(rest.size(), rest[1] == "2" ? 5 : rest[1] == "5" ? 3 : 1);
    }
    attributes.push_back(fmt::format("{}", fmt::join(rest.first(length), ";")));
    rest = rest.subspan(length);
  }
  return attributes;
}

Style restyle(const Style& current, std::string_view parameters) {
  std::vector<std::string> attributes;
  for (std::string& attribute : attributes_of(fmt::format("{};{}", current, parameters))) {
    if (attribute.empty() || attribute == "0") {
      attributes.clear();
    } else {
      attributes.push_back(std::move(attribute));
    }
  }
  for (std::span kept(attributes);; kept = kept.subspan(1)) {
    Style style = fmt::format("{}", fmt::join(kept, ";"));
    if (text::split(style, ';').size() <= kMaxParameters) return style;
  }
}

struct Cell {
  char32_t character = U' ';
  /// An index into the styles.
  std::size_t style = 0;
};
using Row = std::vector<Cell>;

std::span<const Cell> without_trailing_spaces(std::span<const Cell> cells) {
  while (!cells.empty() && cells.back().character == U' ') cells = cells.first(cells.size() - 1);
  return cells;
}

std::string paint(const Row& row, const std::vector<Style>& styles) {
  std::string line;
  std::size_t current = 0;
  const auto change_to = [&](std::size_t style) {
    if (std::exchange(current, style) != style) line += fmt::format("\x1b[{}m", style == 0 ? "0" : styles[style]);
  };
  for (const Cell& cell : without_trailing_spaces(row)) {
    change_to(cell.style);
    line += text::encode({&cell.character, 1});
  }
  change_to(0);
  return line;
}

/// A screen whose cursor moves only along its last row.
class LineModel {
 public:
  explicit LineModel(std::u32string_view input) : input_(input) {
    while (!input_.empty()) handle(take());
  }

  std::vector<std::string> lines(std::size_t count, bool drop_first) const {
    auto rows = std::span(rows_).subspan(drop_first ? 1 : 0);
    while (!rows.empty() && without_trailing_spaces(rows.back()).empty()) rows = rows.first(rows.size() - 1);
    std::vector<std::string> painted;
    for (const Row& row : rows.last(std::min(count, rows.size()))) painted.push_back(paint(row, styles_));
    return painted;
  }

 private:
  /// Gives NUL at the end of the input.
  char32_t take() {
    if (input_.empty()) return 0;
    const char32_t first = input_.front();
    input_.remove_prefix(1);
    return first;
  }

  std::u32string_view take_until(auto stops) {
    const std::u32string_view taken(input_.begin(), std::ranges::find_if(input_, stops));
    input_.remove_prefix(taken.size());
    return taken;
  }

  void handle(char32_t character) {
    if (character == U'\b') {
      if (column_ > 0) --column_;
    } else if (character == U'\t') {
      for (std::size_t left = kTabWidth - column_ % kTabWidth; left > 0; --left) put(U' ');
    } else if (character == U'\n') {
      rows_.emplace_back();
      column_ = 0;
    } else if (character == U'\r') {
      column_ = 0;
    } else if (character == kEscape) {
      handle_escape();
    } else if (character >= U' ' && character != kDelete) {
      put(character);
    }
  }

  void put(char32_t character) {
    Row& row = rows_.back();
    row.resize(std::max(row.size(), column_ + 1));
    row[column_++] = {character, style_};
  }

  void handle_escape() {
    const bool has_intermediates = !take_until([](char32_t c) { return c < U' ' || c > U'/'; }).empty();
    const char32_t kind = take();
    if (has_intermediates) return;
    if (kind == U'[') {
      handle_control_sequence();
    } else if (std::u32string_view(U"PX]^_").contains(kind)) {
      take_until([](char32_t c) { return c == kBell || c == kEscape; });
      if (take() == kEscape && input_.starts_with(U'\\')) take();
    }
  }

  void handle_control_sequence() {
    const auto parameters = take_until([](char32_t c) { return c >= U'@' && c <= U'~'; });
    if (take() != U'm' || parameters.find_first_not_of(U"0123456789:;") != std::u32string_view::npos) return;
    Style style = restyle(styles_[style_], text::encode(parameters));
    style_ = static_cast<std::size_t>(std::ranges::find(styles_, style) - styles_.begin());
    if (style_ == styles_.size()) styles_.push_back(std::move(style));
  }

  std::u32string_view input_;
  std::vector<Row> rows_{Row{}};
  std::vector<Style> styles_{Style{}};
  std::size_t column_ = 0;
  std::size_t style_ = 0;
};

}  // namespace

std::vector<std::string> plain_lines(std::string_view bytes, std::size_t count, bool drop_first) {
  return LineModel(text::decode(bytes)).lines(count, drop_first);
}

}  // namespace velnor::terminal
