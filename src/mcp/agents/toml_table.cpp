#include "mcp/agents/toml_table.hpp"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <vector>

#include "base/text.hpp"

namespace velnor::mcp::toml_table {
namespace {

Result<toml::table> parse(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    return fail("not valid TOML: {} on line {}", error.description(), error.source().begin.line);
  }
}

Result<> validate(std::string_view text) {
  auto parsed = parse(text);
  if (!parsed) return std::unexpected(std::move(parsed).error());
  return {};
}

struct Line {
  std::size_t begin;
  std::size_t end;  // With its newline.
  std::string_view text;
};

std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t newline = text.find('\n', at);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    lines.push_back({at, end, text.substr(at, end - at)});
    at = end;
  }
  return lines;
}

/// The dotted name of a table header line, with blanks and quotes around its parts dropped; none for other lines.
std::optional<std::string> header_of(std::string_view line) {
  std::string_view trimmed = text::trim(line);
  if (const std::size_t hash = trimmed.find('#'); hash != std::string_view::npos && trimmed.find('"') == trimmed.npos) {
    trimmed = text::trim(trimmed.substr(0, hash));
  }
  if (!trimmed.starts_with('[') || trimmed.starts_with("[[")) return std::nullopt;
  const std::size_t close = trimmed.rfind(']');
  if (close == std::string_view::npos) return std::nullopt;
  std::string name;
  for (const std::string_view part : text::split(trimmed.substr(1, close - 1), '.')) {
    std::string_view key = text::trim(part);
    if (key.size() >= 2 && (key.front() == '"' || key.front() == '\'') && key.back() == key.front()) {
      key = key.substr(1, key.size() - 2);
    }
    name += (name.empty() ? "" : ".") + std::string(key);
  }
  return name;
}

bool is_array_header(std::string_view line) { return text::trim(line).starts_with("[["); }

/// The lines of the table and its sub-tables: [first, last).
std::optional<std::pair<std::size_t, std::size_t>> find(const std::vector<Line>& lines, const std::string& table) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (header_of(lines[i].text) != table) continue;
    std::size_t end = i + 1;
    for (; end < lines.size(); ++end) {
      const auto header = header_of(lines[end].text);
      const bool inside = header && (*header == table || header->starts_with(table + "."));
      if ((header && !inside) || is_array_header(lines[end].text)) break;
    }
    return std::pair(i, end);
  }
  return std::nullopt;
}

Result<std::string> checked(std::string text) {
  TRY(validate(text), "after the change");
  return text;
}

}  // namespace

Result<bool> has_table(std::string_view text, std::string_view parent, std::string_view name) {
  const toml::table document = TRY(parse(text));
  const auto* tables = document[parent].as_table();
  return tables && tables->contains(name);
}

Result<std::string> set_table(std::string_view text, std::string_view parent, std::string_view name,
                              std::string_view body) {
  TRY(validate(text));
  const std::string table = fmt::format("{}.{}", parent, name);
  const std::string block = fmt::format("[{}]\n{}", table, body);
  const auto lines = lines_of(text);
  std::string edited(text);
  if (const auto found = find(lines, table)) {
    // Blank lines before the next table stay where they were.
    std::size_t last = found->second;
    while (last > found->first + 1 && text::trim(lines[last - 1].text).empty()) --last;
    const std::size_t begin = lines[found->first].begin;
    edited.replace(begin, lines[last - 1].end - begin, block);
  } else {
    if (!edited.empty() && !edited.ends_with('\n')) edited += '\n';
    if (!edited.empty()) edited += '\n';
    edited += block;
  }
  return checked(std::move(edited));
}

Result<std::string> remove_table(std::string_view text, std::string_view parent, std::string_view name) {
  TRY(validate(text));
  const std::string table = fmt::format("{}.{}", parent, name);
  auto lines = lines_of(text);
  const auto found = find(lines, table);
  if (!found) return std::string(text);
  std::string edited(text);
  std::size_t first = found->first;
  std::size_t last = found->second;
  // With the blank line that set it apart, but not those that set the next table apart.
  while (last > first + 1 && text::trim(lines[last - 1].text).empty()) --last;
  if (first > 0 && text::trim(lines[first - 1].text).empty()) --first;
  edited.erase(lines[first].begin, lines[last - 1].end - lines[first].begin);

  // "[parent]" with nothing in it and no other table under it goes too.
  lines = lines_of(edited);
  const std::string parent_table(parent);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (header_of(lines[i].text) != parent_table) continue;
    std::size_t end = i + 1;
    bool empty = true;
    for (; end < lines.size() && !header_of(lines[end].text) && !is_array_header(lines[end].text); ++end) {
      const std::string_view line = text::trim(lines[end].text);
      if (!line.empty() && !line.starts_with('#')) empty = false;
    }
    const auto document = TRY(parse(edited));
    const auto* tables = document[parent].as_table();
    if (empty && (!tables || tables->empty())) {
      std::size_t begin = i;
      if (begin > 0 && text::trim(lines[begin - 1].text).empty()) --begin;
      edited.erase(lines[begin].begin, lines[i].end - lines[begin].begin);
    }
    break;
  }
  return checked(std::move(edited));
}

}  // namespace velnor::mcp::toml_table
