#include "base/log_filter.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace velnor::logging {

std::optional<Filter> Filter::parse(std::string_view text) {
  const auto level_named = [](std::string_view name) { return parse_enum<Level>(text::to_lower_ascii(name)); };
  Filter filter;
  for (const std::string_view piece : text::split(text, ',')) {
    const auto parts = text::split(text::trim(piece), '=');
    const auto level = level_named(parts.back());
    if (parts.size() > 2 || parts.front().empty() || (parts.size() == 2 && !level)) return std::nullopt;
    const bool bare_level = parts.size() == 1 && level;
    // Inserted in front, so that of two directives for one target the later wins.
    filter.directives_.insert(filter.directives_.begin(),
                              {std::string(bare_level ? "" : parts.front()), level.value_or(Level::trace)});
  }
  std::ranges::stable_sort(filter.directives_, std::greater(), [](const Directive& d) { return d.prefix.size(); });
  return filter;
}

bool Filter::allows(std::string_view target, Level level) const {
  const auto match =
      std::ranges::find_if(directives_, [&](const Directive& d) { return target.starts_with(d.prefix); });
  return match != directives_.end() && level >= match->level;
}

}  // namespace velnor::logging
