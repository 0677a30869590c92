#include "capture/source_id.hpp"

#include <fmt/core.h>

#include "base/text.hpp"

namespace velnor::capture {
namespace {

constexpr std::string_view kDisplayPrefix = "display:";
constexpr std::string_view kWindowPrefix = "window:";

std::optional<std::uint32_t> number_after(std::string_view prefix, std::string_view source) {
  if (!source.starts_with(prefix)) return std::nullopt;
  source.remove_prefix(prefix.size());
  if (source.starts_with('+')) source.remove_prefix(1);
  return text::parse_number<std::uint32_t>(source);
}

}  // namespace

std::optional<SourceId> SourceId::parse(std::string_view text) {
  if (const auto number = display_number(text)) return SourceId{Kind::display, *number};
  if (const auto number = window_number(text)) return SourceId{Kind::window, *number};
  return std::nullopt;
}

std::string SourceId::text() const { return kind == Kind::display ? display_source(number) : window_source(number); }

std::string display_source(std::uint32_t number) { return fmt::format("{}{}", kDisplayPrefix, number); }

std::string window_source(std::uint32_t number) { return fmt::format("{}{}", kWindowPrefix, number); }

bool is_display_source(std::string_view source) { return source.starts_with(kDisplayPrefix); }

bool is_window_source(std::string_view source) { return source.starts_with(kWindowPrefix); }

std::optional<std::uint32_t> display_number(std::string_view source) { return number_after(kDisplayPrefix, source); }

std::optional<std::uint32_t> window_number(std::string_view source) { return number_after(kWindowPrefix, source); }

}  // namespace velnor::capture
