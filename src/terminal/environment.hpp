#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/process.hpp"

/// What every shell, command and tmux client is started with.
namespace velnor::terminal {

struct Variable {
  std::string name;
  std::string value;

  bool operator==(const Variable&) const = default;
};

/// The variable to set so that a child speaks UTF-8; empty when the host's own locale does.
std::optional<Variable> utf8_locale_override();
process::Command with_utf8_locale(process::Command command);

/// One word of a POSIX shell.
std::string quote(std::string_view text);

}  // namespace velnor::terminal
