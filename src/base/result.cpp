#include "base/result.hpp"

#include <fmt/format.h>

#include <cerrno>

namespace velnor {

Error::Error(std::string message, std::error_code code) : code_(code) { chain_.push_back(std::move(message)); }

Error::Error(std::error_code code) : Error(code.message(), code) {}

std::string Error::text() const { return fmt::to_string(fmt::join(chain_.rbegin(), chain_.rend(), ": ")); }

std::unexpected<Error> fail_errno() { return std::unexpected(Error(std::error_code(errno, std::generic_category()))); }

}  // namespace velnor

auto fmt::formatter<velnor::Error>::format(const velnor::Error& error, format_context& context) const
    -> format_context::iterator {
  return formatter<string_view>::format(error.text(), context);
}

auto fmt::formatter<std::filesystem::path>::format(const std::filesystem::path& path, format_context& context) const
    -> format_context::iterator {
  return formatter<string_view>::format(fmt::format("{:?}", path.native()), context);
}
