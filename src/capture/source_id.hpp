#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velnor::capture {

/// Names something that can be captured. As text it is "display:<n>" or "window:<n>".
struct SourceId {
  enum class Kind { display, window };

  Kind kind = Kind::display;
  std::uint32_t number = 0;

  /// Also accepts a plus sign and leading zeros, which `text` never writes.
  static std::optional<SourceId> parse(std::string_view text);
  std::string text() const;

  bool operator==(const SourceId&) const = default;
};

std::string display_source(std::uint32_t number);
std::string window_source(std::uint32_t number);

/// These look at the prefix alone.
bool is_display_source(std::string_view source);
bool is_window_source(std::string_view source);

/// Nothing for a source of another kind, or a malformed one.
std::optional<std::uint32_t> display_number(std::string_view source);
std::optional<std::uint32_t> window_number(std::string_view source);

}  // namespace velnor::capture
