#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "platform/shell.hpp"

namespace velnor::commands {

/// The keys under which a page passes a handler's parameters, in their order.
template <std::size_t N>
using Keys = const std::string_view (&)[N];

/// The arguments of one call. Reading looks only at the keys that it is asked for.
class Arguments {
 public:
  explicit Arguments(const platform::CommandCall& call) : call_(call) {}

  /// An `std::optional` may be missing or null.
  template <class T>
  Result<> read(std::string_view key, T& value) const {
    constexpr bool kOptional = requires { value.has_value(); };
    return read(key, kOptional, [&](const json::Node& node) { return json::read_into(node, value); });
  }

 private:
  Result<> read(std::string_view key, bool optional, FunctionRef<Result<>(const json::Node&)> decode) const;
  Result<> find(std::string_view key, bool optional, FunctionRef<Result<>(const json::Node&)> decode) const;

  const platform::CommandCall& call_;
};

namespace detail {

template <class Function>
struct Signature;
template <class R, class... Parameters>
struct Signature<std::function<R(Parameters...)>> {
  using Values = std::tuple<std::remove_cvref_t<Parameters>...>;
};

/// The values of a handler's parameters, as a tuple.
template <class Handler>
using ValuesOf = Signature<decltype(std::function(std::declval<Handler>()))>::Values;

template <class Tuple>
struct Tail;
template <class Head, class... Rest>
struct Tail<std::tuple<Head, Rest...>> {
  using type = std::tuple<Rest...>;
};

/// Those that the page passes: all of them, or all but the first, which is then the calling window's label.
template <class Handler, bool kWithWindow>
struct Passed {
  using type = ValuesOf<Handler>;
};
template <class Handler>
struct Passed<Handler, true> {
  using type = Tail<ValuesOf<Handler>>::type;
};
template <class Handler, bool kWithWindow>
using ArgumentsOf = Passed<Handler, kWithWindow>::type;

/// Stops at the first argument that is wrong.
template <class Values>
Result<Values> read_all(const Arguments& arguments, const std::vector<std::string_view>& keys) {
  Values values{};
  Result<> outcome;
  [[maybe_unused]] auto key = keys.begin();
  std::apply([&](auto&... value) { static_cast<void>(((outcome = arguments.read(*key++, value)) && ...)); }, values);
  TRY(std::move(outcome));
  return values;
}

template <class T>
Result<json::Raw> to_answer(const T& value) {
  return json::to_raw(value);
}
template <class T>
Result<json::Raw> to_answer(const Result<T>& result) {
  if (!result) return std::unexpected(result.error());
  if constexpr (std::is_void_v<T>) {
    return json::Raw{};
  } else {
    return json::to_raw(*result);
  }
}

}  // namespace detail

/// The commands that the pages call by name. It is filled at start-up and only read afterwards.
///
///     table.add("rename_device", {"clientId", "name"},
///               [&devices](std::string id, std::string name) { return devices.rename_device(id, name); });
///
/// A handler runs on the main thread. It returns nothing, a value with a JSON form, or a `Result` of either; an error
/// reaches the page as its text. For coroutines see `async.hpp`. Names and keys must be literals.
class Table {
 public:
  template <std::size_t N, class Handler>
  void add(std::string_view name, Keys<N> keys, Handler handler) {
    static_assert(std::tuple_size_v<detail::ValuesOf<Handler>> == N, "each parameter needs a key");
    add_keyed(name, {keys, keys + N}, std::move(handler));
  }

  template <std::invocable Handler>
  void add(std::string_view name, Handler handler) {
    add_keyed(name, {}, std::move(handler));
  }

  /// A command that acts on the window whose page called it: the handler's first parameter is that window's label.
  template <std::size_t N, class Handler>
  void add_for_window(std::string_view name, Keys<N> keys, Handler handler) {
    static_assert(std::tuple_size_v<detail::ArgumentsOf<Handler, true>> == N,
                  "each parameter but the window needs a key");
    add_keyed<true>(name, {keys, keys + N}, std::move(handler));
  }

  template <std::invocable<std::string> Handler>
  void add_for_window(std::string_view name, Handler handler) {
    add_keyed<true>(name, {}, std::move(handler));
  }

  /// For a command that answers by itself, later or never.
  void add_raw(std::string_view name, std::function<void(platform::CommandCall)> handler);

  /// Runs the command that is called, or rejects the call.
  void invoke_handler(platform::CommandCall call) const;

 private:
  template <bool kWithWindow = false, class Handler>
  void add_keyed(std::string_view name, std::vector<std::string_view> keys, Handler handler) {
    add_raw(name, [keys = std::move(keys), handler = std::move(handler)](platform::CommandCall call) {
      call.respond([&]() -> Result<json::Raw> {
        using Passed = detail::ArgumentsOf<Handler, kWithWindow>;
        auto read = TRY(detail::read_all<Passed>(Arguments(call), keys));
        auto values = [&] {
          if constexpr (kWithWindow) {
            return std::tuple_cat(std::make_tuple(call.window), std::move(read));
          } else {
            return std::move(read);
          }
        }();
        if constexpr (std::is_void_v<decltype(std::apply(handler, std::move(values)))>) {
          std::apply(handler, std::move(values));
          return json::Raw{};
        } else {
          return detail::to_answer(std::apply(handler, std::move(values)));
        }
      }());
    });
  }

  std::map<std::string_view, std::function<void(platform::CommandCall)>> handlers_;
};

}  // namespace velnor::commands
