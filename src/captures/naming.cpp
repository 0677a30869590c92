#include "captures/naming.hpp"

#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <vector>

#include "base/text.hpp"

namespace velnor::captures::naming {
namespace {

constexpr std::size_t kMaxChars = 60;
constexpr std::size_t kMinCutOffset = 20;
constexpr long kMaxOffsetSeconds = 93'599;

constexpr std::array<std::string_view, 9> kTokens{"app",    "kind",    "date",     "time",   "datetime",
                                                  "window", "shortid", "headline", "summary"};

struct Piece {
  std::string_view text;
  bool token = false;
};

std::vector<Piece> split_pieces(std::string_view rest) {
  std::vector<Piece> pieces;
  std::size_t literal_start = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = rest.find('{', at);
    if (open == std::string_view::npos) break;
    const std::size_t close = rest.find('}', open + 1);
    const std::string_view name =
        close == std::string_view::npos ? std::string_view() : rest.substr(open + 1, close - open - 1);
    if (name.empty() || name.contains('{') || std::ranges::find(kTokens, name) == kTokens.end()) {
      at = open + 1;
      continue;
    }
    if (open > literal_start) pieces.push_back({rest.substr(literal_start, open - literal_start)});
    pieces.push_back({name, true});
    at = literal_start = close + 1;
  }
  if (literal_start < rest.size()) pieces.push_back({rest.substr(literal_start)});
  return pieces;
}

std::optional<std::string> present(const std::optional<std::string>& value) {
  if (!value || text::trim(*value).empty()) return std::nullopt;
  return value;
}

std::optional<std::string> value_of(std::string_view token, const NamingContext& context) {
  if (token == "app") return present(context.app);
  if (token == "window") return present(context.window);
  if (token == "kind") return present(context.kind);
  if (token == "shortid") return present(context.shortid);
  if (token == "headline") return present(context.headline);
  if (token == "summary") return present(context.summary);
  if (!context.at) return std::nullopt;
  const auto local = std::chrono::floor<std::chrono::seconds>(context.at->utc) + context.at->offset;
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::year_month_day ymd(day);
  const std::chrono::hh_mm_ss clock(local - day);
  if (!ymd.ok()) return std::nullopt;
  const std::string date = fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()),
                                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  const std::string time =
      fmt::format("{:02}-{:02}-{:02}", clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  if (token == "date") return date;
  if (token == "time") return time;
  return fmt::format("{} at {}", date, time);
}

/// At most 60 characters, cut at a space when one lies far enough in.
std::string_view shorten(std::string_view title) {
  if (text::count_chars(title) <= kMaxChars) return title;
  const std::string_view first = text::first_chars(title, kMaxChars);
  const std::size_t space = first.rfind(' ');
  if (space != std::string_view::npos && space > kMinCutOffset) return first.substr(0, space);
  return first;
}

bool is_separator(std::string_view rest, std::size_t& size) {
  static constexpr std::array<std::string_view, 7> kSeparators{" ", ",", "-", "–", "—", ":", ";"};
  for (const std::string_view separator : kSeparators) {
    if (rest.starts_with(separator)) {
      size = separator.size();
      return true;
    }
  }
  return false;
}

std::string_view trim_separators(std::string_view title) {
  for (std::size_t size = 0; !title.empty() && is_separator(title, size);) title.remove_prefix(size);
  for (bool trimmed = true; trimmed && !title.empty();) {
    trimmed = false;
    for (std::size_t back = 1; back <= 3 && back <= title.size(); ++back) {
      std::size_t size = 0;
      if (is_separator(title.substr(title.size() - back), size) && size == back) {
        title.remove_suffix(back);
        trimmed = true;
        break;
      }
    }
  }
  return title;
}

}  // namespace

std::optional<std::string> render(std::string_view template_text, const NamingContext& context) {
  std::string output;
  std::string pending;
  std::optional<bool> last_had_value;
  for (const Piece& piece : split_pieces(template_text)) {
    if (!piece.token) {
      pending += piece.text;
    } else if (const auto value = value_of(piece.text, context)) {
      output += pending;
      output += *value;
      pending.clear();
      last_had_value = true;
    } else {
      pending.clear();
      last_had_value = false;
    }
  }
  if (last_had_value != false) output += pending;
  const std::string line = text::collapse_spaces(output);
  const std::string_view title = trim_separators(shorten(line));
  if (title.empty()) return std::nullopt;
  return std::string(title);
}

std::chrono::seconds local_offset(WallTime instant) {
  const time_t seconds = std::chrono::system_clock::to_time_t(instant);
  struct tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return std::chrono::seconds(0);
  if (local.tm_gmtoff < -kMaxOffsetSeconds || local.tm_gmtoff > kMaxOffsetSeconds) return std::chrono::seconds(0);
  return std::chrono::seconds(local.tm_gmtoff);
}

}  // namespace velnor::captures::naming
