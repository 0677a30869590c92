#pragma once

#include "hub/permissions/editor.hpp"
#include "input/services.hpp"
#include "platform/linux/accessibility_service.hpp"
#include "platform/linux/input_services.hpp"
#include "server/features/host_pointer.hpp"
#include "server/features/input.hpp"
#include "server/support/test_server.hpp"

namespace velnor::testing {

/// A running server whose sessions have input and the host's pointer. The display is shared and every switch is on.
struct InputHost {
  InputHost() {
    turn_every_switch_on(host.hub);
    host.share({host.display()});
  }
  ~InputHost() {
    server.reset();
    host.runtime.shutdown();
  }

  void set_permission(const TestClient& client, protocol::Resource resource, hub::PermissionSetting setting) {
    must(host.hub.permission_editor().set_permission_setting(hub::PrincipalRef::device(client.client_id()), resource,
                                                             setting));
  }

  /// A client that views the display, and whose input is treated so.
  TestClient viewer(hub::PermissionSetting setting) {
    TestClient client = server->admit();
    set_permission(client, protocol::Resource::input, setting);
    client.view(host.display());
    return client;
  }

  SystemClock clock;
  TestHost host{clock};
  std::unique_ptr<platform::Accessibility> accessibility = platform::open_accessibility();
  input::InputServices services{host.hub, platform::open_input_devices(), {*accessibility, host.screen.geometry()}};
  std::unique_ptr<platform::Cursor> cursor = must(platform::open_cursor());
  cursor::Registry registry{host.hub.path(), cursor::NameTable::read(*cursor)};
  drawing::DrawingState drawing;
  std::optional<TestServer> server{
      std::in_place, host,
      std::vector{server::feature<server::InputFeature>(services),
                  server::feature<server::HostPointerFeature>(*cursor, registry, services.mouse_watch(), drawing)}};
};

}  // namespace velnor::testing
