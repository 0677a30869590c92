#include "cloud/update/version.hpp"

#include "base/text.hpp"

namespace velnor::cloud {

Result<Version> Version::parse(std::string_view text) {
  const auto malformed = [text] { return fail("\"{}\" is not a version", text::first_chars(text, 64)); };
  std::string_view rest = text.substr(0, text.find('+'));
  if (rest.starts_with('v')) rest.remove_prefix(1);
  const std::size_t dash = rest.find('-');

  Version version;
  const auto numbers = text::split(rest.substr(0, dash), '.');
  if (numbers.size() != version.numbers_.size()) return malformed();
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const auto number = text::parse_number<std::uint64_t>(numbers[i]);
    if (!number) return malformed();
    version.numbers_[i] = *number;
  }
  if (dash == std::string_view::npos) return version;

  version.is_release_ = false;
  for (const std::string_view identifier : text::split(rest.substr(dash + 1), '.')) {
    if (identifier.empty()) return malformed();
    if (const auto number = text::parse_number<std::uint64_t>(identifier)) {
      version.prerelease_.emplace_back(*number);
    } else {
      version.prerelease_.emplace_back(std::string(identifier));
    }
  }
  return version;
}

}  // namespace velnor::cloud
