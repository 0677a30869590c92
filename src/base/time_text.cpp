#include "base/time_text.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "base/text.hpp"

namespace velnor {
namespace {

namespace chrono = std::chrono;

/// Whether `text` has the pattern's shape, where '0' stands for any digit and letters match in either case.
bool has_shape(std::string_view text, std::string_view pattern) {
  return std::ranges::equal(text::to_upper_ascii(text), pattern,
                            [](char c, char wanted) { return wanted == '0' ? c >= '0' && c <= '9' : c == wanted; });
}

int number_at(std::string_view text, std::size_t at, std::size_t digits) {
  return text::parse_number<int>(text.substr(at, digits)).value_or(0);
}

/// Takes ".123" off the front, if it is there.
std::optional<chrono::nanoseconds> take_fraction(std::string_view& rest) {
  if (!rest.starts_with('.')) return 0ns;
  const std::size_t end = std::min(rest.find_first_not_of("0123456789", 1), rest.size());
  std::string digits(rest.substr(1, end - 1));
  if (digits.empty()) return std::nullopt;
  rest.remove_prefix(end);
  digits.resize(9, '0');
  return chrono::nanoseconds(number_at(digits, 0, 9));
}

std::optional<chrono::minutes> parse_offset(std::string_view zone) {
  if (has_shape(zone, "Z")) return 0min;
  if (!has_shape(zone, "+00:00") && !has_shape(zone, "-00:00")) return std::nullopt;
  const chrono::hours hours(number_at(zone, 1, 2));
  const chrono::minutes minutes(number_at(zone, 4, 2));
  if (hours > 23h || minutes > 59min) return std::nullopt;
  return (zone[0] == '-' ? -1 : 1) * (hours + minutes);
}

}  // namespace

std::string to_rfc3339(WallTime time) {
  const auto day = chrono::floor<chrono::days>(time);
  const chrono::year_month_day date(day);
  const chrono::hh_mm_ss clock(time - day);
  std::string text =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:09}", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                  clock.minutes().count(), clock.seconds().count(), clock.subseconds().count());
  text.erase(text.find_last_not_of('0') + 1);
  if (text.ends_with('.')) text.pop_back();
  return text + 'Z';
}

std::optional<WallTime> parse_rfc3339(std::string_view text) {
  constexpr std::string_view kShape = "0000-00-00T00:00:00";
  if (!has_shape(text.substr(0, kShape.size()), kShape)) return std::nullopt;
  std::string_view rest = text.substr(kShape.size());
  const auto fraction = take_fraction(rest);
  const auto offset = parse_offset(rest);

  const auto date = chrono::year(number_at(text, 0, 4)) / number_at(text, 5, 2) / number_at(text, 8, 2);
  const chrono::hours hours(number_at(text, 11, 2));
  const chrono::minutes minutes(number_at(text, 14, 2));
  const chrono::seconds seconds(number_at(text, 17, 2));
  if (!fraction || !offset || !date.ok() || hours > 23h || minutes > 59min || seconds > 60s) return std::nullopt;
  if (date.year() < 1678y || date.year() > 2261y) return std::nullopt;
  return chrono::sys_days(date) + hours + minutes + seconds - *offset + *fraction;
}

std::int64_t to_unix_ms(WallTime time) { return chrono::floor<chrono::milliseconds>(time.time_since_epoch()).count(); }

std::string elapsed_text(std::chrono::nanoseconds elapsed) {
  const std::int64_t total = std::max<std::int64_t>(elapsed.count(), 0);
  struct Unit {
    std::int64_t size;
    int digits;
    std::string_view symbol;
  };
  constexpr Unit kUnits[] = {{1'000'000'000, 9, "s"}, {1'000'000, 6, "ms"}, {1'000, 3, "µs"}};
  for (const Unit& unit : kUnits) {
    if (total < unit.size) continue;
    std::string fraction = fmt::format("{:0{}}", total % unit.size, unit.digits);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fmt::format("{}{}{}{}", total / unit.size, fraction.empty() ? "" : ".", fraction, unit.symbol);
  }
  return fmt::format("{}ns", total);
}

}  // namespace velnor
