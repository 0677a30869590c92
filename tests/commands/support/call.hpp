#pragma once

#include <optional>
#include <string>

#include "commands/table.hpp"

namespace velnor::testing {

/// Calls a command as a page does and waits for the answer: its JSON text, or "error: " and the rejection's text. No
/// `arguments` stands for raw bytes.
std::string call(const commands::Table& table, std::string name, std::optional<std::string> arguments = "{}");
/// The same, as the page of the window with this label.
std::string call_from(const commands::Table& table, std::string window, std::string name,
                      std::optional<std::string> arguments = "{}");

}  // namespace velnor::testing
