#include "server/features/virtual_monitor.hpp"

#include "capture/virtual_monitors.hpp"
#include "hub/directory.hpp"
#include "server/log.hpp"

namespace velnor::server {
namespace {

using capture::VirtualMonitorError;
using protocol::VirtualMonitorErrorReason;
using protocol::client::CreateVirtualMonitor;
using protocol::host::VirtualMonitorResult;

VirtualMonitorErrorReason reason_for(VirtualMonitorError error) {
  switch (error) {
    case VirtualMonitorError::unsupported: return VirtualMonitorErrorReason::unsupported;
    case VirtualMonitorError::disabled: return VirtualMonitorErrorReason::disabled;
    case VirtualMonitorError::invalid_size: return VirtualMonitorErrorReason::invalid_dimensions;
    case VirtualMonitorError::no_slot: return VirtualMonitorErrorReason::limit_reached;
    case VirtualMonitorError::system_refused:
    case VirtualMonitorError::never_capturable:
    case VirtualMonitorError::still_mirrored: return VirtualMonitorErrorReason::creation_failed;
  }
  std::unreachable();
}

}  // namespace

VirtualMonitorFeature::VirtualMonitorFeature(Session& session, capture::VirtualMonitors& monitors)
    : session_(session), monitors_(monitors) {
  session.on<CreateVirtualMonitor>([this](CreateVirtualMonitor request) { return create(request); });
}

Task<> VirtualMonitorFeature::create(CreateVirtualMonitor request) {
  const auto monitor = co_await session_.offload([&] {
    const std::string& client_id = *session_.client_id();
    const auto name = session_.hub().directory().session_principal_name(client_id).value_or("Unknown client");
    return monitors_.create_virtual_monitor(client_id, name,
                                            {request.width, request.height, request.device_pixel_ratio});
  });
  if (monitor) {
    co_await session_.send_sources();
    session_.send(VirtualMonitorResult{.source_id = monitor->source_id});
  } else {
    kServerLog.info("virtual monitor request refused: {}", describe(monitor.error()));
    session_.send(VirtualMonitorResult{.reason = reason_for(monitor.error())});
  }
  session_.send_state(protocol::Resource::virtual_monitor);
}

Task<> VirtualMonitorFeature::release(std::string client_id, bool last_session) {
  if (!last_session || !monitors_.virtual_monitor_for_client(client_id)) co_return;
  co_await session_.offload([&] { monitors_.destroy_virtual_monitor(client_id); });
}

}  // namespace velnor::server
