#pragma once

#include "base/async/runtime.hpp"
#include "commands/table.hpp"
#include "shots/code_capture.hpp"

namespace velnor::commands {

/// The crop page's code mode: the text on a frozen display, an element's whole text, and the typeset sheet.
void add_code_capture_commands(Table& table, Runtime& runtime, shots::CodeCapture& code);

}  // namespace velnor::commands
