#include "hub/principal.hpp"

#include "base/text.hpp"

namespace velnor::hub {

std::string sanitize_name(std::string_view name) {
  constexpr std::size_t kMaxChars = 64;
  const std::string_view kept = text::first_chars(text::trim(name), kMaxChars);
  return std::string(kept.empty() ? "Unnamed device" : kept);
}

}  // namespace velnor::hub
