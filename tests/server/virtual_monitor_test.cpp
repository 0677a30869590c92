#include "server/features/virtual_monitor.hpp"

#include "hub/settings/switches.hpp"
#include "server/support/session_fixture.hpp"

namespace velnor::server {
namespace {

using protocol::client::CreateVirtualMonitor;
using ::testing::ElementsAre;
using testing::must;
using testing::parse_json;
using testing::TestClient;
using testing::types_of;

class VirtualMonitorRequests : public testing::SessionFixture {
 protected:
  VirtualMonitorRequests() {
    must(hub_.switches().set_virtual_monitor_enabled(true));
    restart_with({feature<VirtualMonitorFeature>(host_.screen.virtual_monitors())});
  }

  /// Gives the source id.
  static std::string create_for(TestClient& client) {
    client.send(CreateVirtualMonitor{640, 480, 2});
    return must(json::from_value<std::string>(client.expect("virtual-monitor-result")["sourceId"]));
  }

  std::optional<Rect> rect_of(const std::string& source) { return host_.screen.geometry().display_rect(source); }
};

TEST_F(VirtualMonitorRequests, ClientIsToldOfTheSourceBeforeTheResultAndTheState) {
  TestClient client = server_->admit();
  client.sync();
  client.send(CreateVirtualMonitor{640, 480, 2});
  const std::vector said{client.next(), client.next(), client.next()};
  ASSERT_THAT(types_of(said), ElementsAre("sources", "virtual-monitor-result", "virtual-monitor-state"));

  const json::Value& source = said[1]["sourceId"];
  EXPECT_EQ(said[0]["sources"][0]["id"], source);
  EXPECT_EQ(said[2]["sourceId"], source);
  EXPECT_EQ(rect_of(must(json::from_value<std::string>(source))), (Rect{1920, 0, 1280, 960}));
}

TEST_F(VirtualMonitorRequests, RefusalNamesItsReason) {
  TestClient client = server_->admit();
  client.sync();
  client.send(CreateVirtualMonitor{319, 480, 1});
  EXPECT_EQ(client.next(), parse_json(R"({"type":"virtual-monitor-result","reason":"invalid-dimensions"})"));
  EXPECT_EQ(client.next(), parse_json(R"({"type":"virtual-monitor-state","enabled":true})"));

  must(hub_.switches().set_virtual_monitor_enabled(false));
  client.send(CreateVirtualMonitor{640, 480, 1});
  EXPECT_EQ(client.expect("virtual-monitor-result")["reason"], "disabled");
}

TEST_F(VirtualMonitorRequests, MonitorGoesOnlyWithItsClientsLastSession) {
  TestClient old_page = server_->admit();
  const std::string source = create_for(old_page);
  TestClient new_page = server_->admit(old_page.credentials());

  old_page.socket().drop();
  ASSERT_TRUE(sessions_come_to(1));
  EXPECT_TRUE(rect_of(source));
  new_page.socket().drop();
  ASSERT_TRUE(sessions_come_to(0));
  EXPECT_FALSE(rect_of(source));
}

TEST_F(VirtualMonitorRequests, RemovingTheViewedMonitorEndsTheView) {
  TestClient client = server_->admit();
  const std::string source = create_for(client);
  client.view(source);
  host_.screen.virtual_monitors().destroy_virtual_monitor(client.client_id());
  EXPECT_EQ(client.expect("source-error")["sourceId"], source);
}

}  // namespace
}  // namespace velnor::server
