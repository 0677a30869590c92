#include "commands/table.hpp"

#include <stdexcept>

namespace velnor::commands {

Result<> Arguments::read(std::string_view key, bool optional, FunctionRef<Result<>(const json::Node&)> decode) const {
  TRY(find(key, optional, decode), "invalid args `{}` for command `{}`", key, call_.name);
  return {};
}

Result<> Arguments::find(std::string_view key, bool optional, FunctionRef<Result<>(const json::Node&)> decode) const {
  if (!call_.arguments) {
    return fail("command {} expected a value for key {} but the IPC call used a bytes payload", call_.name, key);
  }
  std::optional<Result<>> decoded;  // Of a key that is given twice, the last.
  TRY(json::Node::parse(*call_.arguments, json::Repeats::last_wins, [&](const json::Node& payload) -> Result<> {
    if (!payload.is_object()) return {};
    return payload.each_member([&](std::string_view name, const json::Node& value) -> Result<> {
      if (name == key) decoded = decode(value);
      return {};
    });
  }));
  if (decoded) return *decoded;
  if (optional) return {};
  return fail("command {} missing required key {}", call_.name, key);
}

void Table::add_raw(std::string_view name, std::function<void(platform::CommandCall)> handler) {
  if (!handlers_.emplace(name, std::move(handler)).second) {
    throw std::logic_error(fmt::format("the command {} is registered twice", name));
  }
}

void Table::invoke_handler(platform::CommandCall call) const {
  const auto found = handlers_.find(call.name);
  if (found == handlers_.end()) return call.respond(fail("Command {} not found", call.name));
  found->second(std::move(call));
}

}  // namespace velnor::commands
