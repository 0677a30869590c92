#pragma once

#include <array>
#include <boost/preprocessor/control/iif.hpp>
#include <boost/preprocessor/punctuation/is_begin_parens.hpp>
#include <boost/preprocessor/seq/for_each.hpp>
#include <boost/preprocessor/variadic/to_seq.hpp>
#include <string_view>

/// Declares, inside a record and after its members, how the record is read and written. Members are written in the
/// order given, under their names in camel case:
///
///     struct TerminalOutput {
///       static constexpr std::string_view tag = "terminal-output";  // Optional: written first, as "type".
///       std::string tab_id;                                         // Required, always written.
///       std::optional<int> code;                                    // Missing or null is empty; written if set.
///       bool replay = false;
///       JSON_FIELDS(tab_id, code, (replay, if_true))                // A member with rules from `json::rules`.
///     };
///
/// A `static constexpr std::string_view tag_key` puts the tag under another name than "type".
#define JSON_FIELDS(...) VELNOR_JSON_FIELDS(true, __VA_ARGS__)

/// Like `JSON_FIELDS`, but the names stay in snake case.
#define JSON_FIELDS_SNAKE(...) VELNOR_JSON_FIELDS(false, __VA_ARGS__)

namespace velnor::json {

struct Rule {
  enum class Write { always, null_when_unset, if_true, if_false, if_not_empty };

  Write write = Write::always;
  bool defaulted = false;
  bool flatten = false;
  std::string_view name = {};

  friend constexpr Rule operator|(Rule a, Rule b) {
    return {a.write != Write::always ? a.write : b.write, a.defaulted || b.defaulted, a.flatten || b.flatten,
            a.name.empty() ? b.name : a.name};
  }
};

/// Combine them with `|`.
namespace rules {

/// May be missing, and then keeps its initial value. In the array form, only trailing members with this rule may be
/// left off.
inline constexpr Rule defaulted{.defaulted = true};
/// An optional that is written as null when it is empty.
inline constexpr Rule or_null{.write = Rule::Write::null_when_unset};
/// Left out unless the condition holds, and defaulted when read.
inline constexpr Rule if_true{.write = Rule::Write::if_true, .defaulted = true};
inline constexpr Rule if_false{.write = Rule::Write::if_false, .defaulted = true};
inline constexpr Rule if_not_empty{.write = Rule::Write::if_not_empty, .defaulted = true};
/// A record whose members stand directly in the outer object.
inline constexpr Rule flatten{.flatten = true};
consteval Rule named(std::string_view name) { return {.name = name}; }

}  // namespace rules

namespace detail {

template <std::size_t N>
struct Name {
  consteval Name(const char (&snake)[N], bool camel) {
    for (std::size_t i = 0; i + 1 < N; ++i) {
      const bool hump = camel && snake[i] == '_' && i + 2 < N;
      if (hump) ++i;
      chars[size++] = hump && snake[i] >= 'a' && snake[i] <= 'z' ? static_cast<char>(snake[i] - 'a' + 'A') : snake[i];
    }
  }

  std::array<char, N> chars{};
  std::size_t size = 0;
};

template <Name name>
inline constexpr std::string_view kName{name.chars.data(), name.size};

}  // namespace detail
}  // namespace velnor::json

#define VELNOR_JSON_FIELDS(camel, ...)                                                            \
  static void json_fields([[maybe_unused]] auto& self, [[maybe_unused]] auto& visit) {            \
    using namespace ::velnor::json::rules;                                                        \
    [[maybe_unused]] constexpr bool kCamel = camel;                                               \
    __VA_OPT__(BOOST_PP_SEQ_FOR_EACH(VELNOR_JSON_ENTRY, , BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))) \
  }
#define VELNOR_JSON_ENTRY(r, data, entry) \
  BOOST_PP_IIF(BOOST_PP_IS_BEGIN_PARENS(entry), VELNOR_JSON_RULED, VELNOR_JSON_PLAIN)(entry)
#define VELNOR_JSON_RULED(entry) VELNOR_JSON_VISIT entry
#define VELNOR_JSON_PLAIN(member) VELNOR_JSON_VISIT(member, {})
#define VELNOR_JSON_VISIT(member, rule) \
  visit(::velnor::json::detail::kName<::velnor::json::detail::Name(#member, kCamel)>, self.member, rule);
