#include "commands/code_capture.hpp"

#include "commands/async.hpp"

namespace velnor::commands {

void add_code_capture_commands(Table& table, Runtime& runtime, shots::CodeCapture& code) {
  table.add("captures_crop_read_text", {"source"}, [&code](std::string source) { code.read_text(std::move(source)); });
  add_async(table, runtime, "captures_code_node_text", {"ids"}, [&runtime, &code](std::vector<std::string> ids) {
    return run_blocking(runtime, [&code, ids = std::move(ids)] { return code.node_texts(ids); });
  });
  add_async(table, runtime, "captures_take_code", {"source", "scale", "code", "sheet"},
            [&code](std::string source, double scale, captures::code::CodeSource typeset, std::string sheet) {
              return code.take_code(std::move(source), scale, std::move(typeset), std::move(sheet));
            });
}

}  // namespace velnor::commands
