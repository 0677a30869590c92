#include "terminal/registry.hpp"

#include "base/time_text.hpp"
#include "hub/events.hpp"
#include "hub/settings/switches.hpp"

namespace velnor::terminal {

Registry::Registry(hub::Hub hub) : hub_(std::move(hub)), connected_(hub_.ports().terminals.connect(*this)) {}

Registry::~Registry() {
  const auto table = table_.lock();
  for (const auto& [key, command] : table->commands) command.run->stop();
}

Shells Registry::shells_where(FunctionRef<bool(const TerminalKey&, const LiveShell&)> matches) const {
  Shells found;
  const auto table = table_.lock();
  for (const auto& [key, shell] : table->shells) {
    if (matches(key, shell)) found.emplace(key, shell);
  }
  return found;
}

void Registry::announce() const {
  hub_.channels().terminals_changed.send();
  hub_.events().emit("terminal:changed", hub::SwitchChanged{hub_.switches().is_terminal_enabled()});
}

std::uint64_t Registry::now() const {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(to_unix_ms(hub_.clock().wall()), 0));
}

}  // namespace velnor::terminal
