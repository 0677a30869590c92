#include "commands/attach.hpp"

#include "commands/async.hpp"

namespace velnor::commands {

void add_attach_commands(Table& table, Runtime& runtime, ax::attach::Attach& attach, ax::attach::Tracker& tracker) {
  add_async(table, runtime, "attach_targets", {"source"}, [&runtime, &attach](std::string source) {
    return run_blocking(runtime, [&attach, source = std::move(source)] { return attach.targets_payload(source); });
  });
  table.add("attach_bind", {"ids", "source"}, [&tracker](std::vector<std::string> ids, std::string source) {
    tracker.bind(ax::attach::Subscriber::overlay(source), source, std::move(ids));
  });
}

}  // namespace velnor::commands
