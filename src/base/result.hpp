#pragma once

#include <fmt/core.h>

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace velnor {

/// A failure as a sentence, with the causes that led to it.
class Error {
 public:
  explicit Error(std::string message, std::error_code code = {});
  explicit Error(std::error_code code);

  /// Adds the step that was being taken, as the new outermost sentence.
  template <class... Args>
  [[nodiscard]] Error context(fmt::format_string<Args...> format, Args&&... args) && {
    chain_.push_back(fmt::format(format, std::forward<Args>(args)...));
    return std::move(*this);
  }

  /// The outermost sentence alone.
  const std::string& message() const { return chain_.back(); }
  /// Every sentence, outermost first, joined by ": ". An error is formatted this way.
  std::string text() const;
  /// The root cause's code, for callers that tell failures apart. Empty when it has none.
  std::error_code code() const { return code_; }

 private:
  std::vector<std::string> chain_;  // Root cause first.
  std::error_code code_;
};

/// A value or the reason why there is none. Ignoring one is a compile error.
template <class T = void, class E = Error>
struct [[nodiscard]] Result : std::expected<T, E> {
  using std::expected<T, E>::expected;
};

/// `return fail("no such device: {}", id);`
template <class... Args>
std::unexpected<Error> fail(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(Error(fmt::format(format, std::forward<Args>(args)...)));
}

/// Fails with the calling thread's `errno`.
std::unexpected<Error> fail_errno();

/// Fails with `errno` as the cause of the step that is named.
template <class... Args>
std::unexpected<Error> fail_errno(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(fail_errno().error().context(format, std::forward<Args>(args)...));
}

}  // namespace velnor

template <>
struct fmt::formatter<velnor::Error> : fmt::formatter<fmt::string_view> {
  format_context::iterator format(const velnor::Error& error, format_context& context) const;
};

/// Paths are formatted in double quotes.
template <>
struct fmt::formatter<std::filesystem::path> : fmt::formatter<fmt::string_view> {
  format_context::iterator format(const std::filesystem::path& path, format_context& context) const;
};

#define VELNOR_TRY_WITH(exit, expression, ...)                                                 \
  ({                                                                                           \
    auto velnor_tried = (expression);                                                          \
    if (!velnor_tried) [[unlikely]] {                                                          \
      exit std::unexpected(std::move(velnor_tried).error() __VA_OPT__(.context(__VA_ARGS__))); \
    }                                                                                          \
    *std::move(velnor_tried);                                                                  \
  })

/// Yields a result's value or returns its error, optionally naming the step:
/// `auto text = TRY(read_file(file), "loading {}", name);`
#define TRY(...) VELNOR_TRY_WITH(return, __VA_ARGS__)

/// `TRY` for coroutines.
#define CO_TRY(...) VELNOR_TRY_WITH(co_return, __VA_ARGS__)
