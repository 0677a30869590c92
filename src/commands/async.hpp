#pragma once

#include "base/async/task.hpp"
#include "commands/table.hpp"

namespace velnor::commands {
namespace detail {

template <class Handler>
Task<> answer_later(Handler handler, std::vector<std::string_view> keys, platform::CommandCall call) {
  auto values = read_all<ValuesOf<Handler>>(Arguments(call), keys);
  if (!values) co_return call.respond(std::unexpected(std::move(values).error()));
  // Whatever happens in the task, the page gets an answer.
  Result<json::Raw> answer = fail("the task ended without an answer");
  try {
    answer = to_answer(co_await std::apply(handler, std::move(*values)));
  } catch (...) {
    answer = fail("the task failed: {}", describe_failure(std::current_exception()));
  }
  call.respond(std::move(answer));
}

template <class Handler>
void add_task(Table& table, Runtime& runtime, std::string_view name, std::vector<std::string_view> keys,
              Handler handler) {
  table.add_raw(name, [&runtime, keys = std::move(keys), handler = std::move(handler)](platform::CommandCall call) {
    spawn(make_strand(runtime), answer_later(handler, keys, std::move(call)));
  });
}

}  // namespace detail

/// Like `Table::add` for a handler that returns a `Task` of a value or a `Result`. Each call runs on a strand of its
/// own, so calls overlap. The handler, with what it captures, lives until its task has ended.
template <std::size_t N, class Handler>
void add_async(Table& table, Runtime& runtime, std::string_view name, Keys<N> keys, Handler handler) {
  static_assert(std::tuple_size_v<detail::ValuesOf<Handler>> == N, "each parameter needs a key");
  detail::add_task(table, runtime, name, {keys, keys + N}, std::move(handler));
}

template <std::invocable Handler>
void add_async(Table& table, Runtime& runtime, std::string_view name, Handler handler) {
  detail::add_task(table, runtime, name, {}, std::move(handler));
}

}  // namespace velnor::commands
