#include "commands/sharing.hpp"

namespace velnor::commands {
namespace {

struct CaptureSources {
  capture::CapturePermission permission;
  std::vector<protocol::MediaSource> available;
  std::vector<std::string> shared;
  JSON_FIELDS(permission, available, shared)
};

}  // namespace

void add_sharing_commands(Table& table, capture::CaptureBackend& backend, capture::Sources& sources) {
  table.add("get_capture_permission", [&] { return backend.permission(); });
  table.add("request_capture_permission", [&] { return backend.request_permission(); });

  table.add("list_capture_sources", [&] {
    return CaptureSources{backend.permission(), sources.all_capturable_sources(), sources.shared_source_ids()};
  });
  table.add("get_shared_sources", [&] { return sources.shared_source_ids(); });
  table.add("set_shared_sources", {"sourceIds"},
            [&](std::vector<std::string> ids) { return sources.set_shared_sources(std::move(ids)); });
  table.add("get_share_all_windows", [&] { return sources.is_share_all_windows(); });
  table.add("set_share_all_windows", {"on"}, [&](bool on) { return sources.set_share_all_windows(on); });
}

}  // namespace velnor::commands
