#include "commands/support/call.hpp"

#include <future>

#include "support/testing.hpp"

namespace velnor::testing {

std::string call(const commands::Table& table, std::string name, std::optional<std::string> arguments) {
  return call_from(table, "", std::move(name), std::move(arguments));
}

std::string call_from(const commands::Table& table, std::string window, std::string name,
                      std::optional<std::string> arguments) {
  std::promise<std::string> promise;
  auto answer = promise.get_future();
  table.invoke_handler({.name = std::move(name),
                        .window = std::move(window),
                        .arguments = std::move(arguments),
                        .respond = [promise = std::move(promise)](Result<json::Raw> result) mutable {
                          promise.set_value(result ? result->text : "error: " + result.error().text());
                        }});
  return answer.wait_for(kPatience) == std::future_status::ready ? answer.get() : "(no answer)";
}

}  // namespace velnor::testing
