#include "server/features/drawing.hpp"

#include "hub/permissions/editor.hpp"
#include "hub/settings/switches.hpp"
#include "server/support/session_fixture.hpp"

namespace velnor::server {
namespace {

using namespace testing;
using namespace protocol::client;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DrawingTest : public SessionFixture {
 protected:
  DrawingTest() {
    host_.share({display_});
    must(hub_.switches().set_drawing_enabled(true));
    must(hub_.permission_editor().set_global_permission(hub::PrincipalKind::device, protocol::Resource::drawing,
                                                        hub::GlobalPermission::allow));
    restart_with({feature<DrawingFeature>(logs_, overlays_)});
  }
  ~DrawingTest() override { server_.reset(); }

  void forbid_drawing(const TestClient& client) {
    must(hub_.permission_editor().set_permission_setting(hub::PrincipalRef::device(client.client_id()),
                                                         protocol::Resource::drawing, hub::PermissionSetting::deny));
  }

  const std::string display_ = host_.display();
  drawing::DrawingState state_;
  drawing::DrawLogs logs_{clock_, state_};
  drawing::Overlays overlays_{nullptr, hub_, host_.screen.geometry(), host_.screen.backend(), state_, logs_};
};

json::Value ops(std::string_view text) { return parse_json(text); }

TEST_F(DrawingTest, EveryViewerGetsEachCommitWithItsBaseButOnlyThosePermittedMayDraw) {
  TestClient drawer = server_->admit();
  TestClient watcher = server_->admit();
  forbid_drawing(watcher);
  drawer.view(display_);
  watcher.view(display_);

  drawer.send(DrawOps{ops(R"([{"id":"a","fields":{"type":"pen"}},{"id":"a","fields":{"geometry":{},"z":1}}])")});
  const json::Value first = drawer.expect("draw-ops");
  EXPECT_EQ(first["base"], 0);
  EXPECT_EQ(first["source"], display_);
  EXPECT_EQ(first["ops"][1]["fields"]["z"], 1);
  EXPECT_EQ(watcher.expect("draw-ops"), first) << "a viewer that may not draw still sees the ink";

  drawer.send(DrawOps{ops(R"([{"id":"b","fields":{"type":"text"}}])")});
  EXPECT_EQ(drawer.expect("draw-ops")["base"], 2);
  EXPECT_EQ(watcher.expect("draw-ops")["base"], 2);

  watcher.send(DrawOps{ops(R"([{"id":"c","fields":{}}])")});
  watcher.send(DrawCursor{.x = 0.5, .y = 0.5});
  EXPECT_THAT(types_of(watcher.sync()), IsEmpty());
  EXPECT_EQ(logs_.draw_log_stamp(display_)->count, 3u);
  EXPECT_THAT(logs_.sources_with_ink(), ElementsAre(display_));
  EXPECT_EQ(host_.screen.sources().annotated_source(), display_);
}

TEST_F(DrawingTest, TheSourceDrawnOnIsForgottenWhenAClientLeaves) {
  {
    TestClient drawer = server_->admit();
    drawer.view(display_);
    drawer.send(DrawOps{ops(R"([{"id":"a","fields":{}}])")});
    drawer.expect("draw-ops");
    EXPECT_EQ(host_.screen.sources().annotated_source(), display_);
  }
  EXPECT_TRUE(eventually([&] { return !host_.screen.sources().annotated_source(); }));
}

TEST_F(DrawingTest, ACatchUpGivesTheMissingTailOfTheSameHistoryAndAllOfAnother) {
  TestClient client = server_->admit();
  client.view(display_);
  client.send(DrawOps{ops(R"([{"n":0},{"n":1},{"n":2}])")});
  const std::uint64_t epoch = *client.expect("draw-ops")["epoch"].get_if<std::int64_t>();

  struct Case {
    std::optional<std::uint64_t> epoch;
    std::uint64_t have;
    std::int64_t base;
    std::vector<json::Value> ops;
  };
  const Case cases[] = {
      {epoch, 5, 3, {}},
      {epoch, 1, 1, {parse_json(R"({"n":1})"), parse_json(R"({"n":2})")}},
      {epoch + 1, 2, 0, {parse_json(R"({"n":0})"), parse_json(R"({"n":1})"), parse_json(R"({"n":2})")}},
  };
  for (const Case& test : cases) {
    client.send(DrawSync{display_, test.epoch, test.have});
    const json::Value reply = client.expect("draw-ops");
    EXPECT_EQ(reply["epoch"], static_cast<std::int64_t>(epoch));
    EXPECT_EQ(reply["base"], test.base) << test.have;
    EXPECT_EQ(reply["ops"], json::Value(json::Array(test.ops))) << test.have;
  }
}

TEST_F(DrawingTest, TheOperatorsStrokesReachOnlyTheViewersOfTheirSourceAndNothingIsDrawnUnseen) {
  TestClient viewer = server_->admit();
  TestClient idle = server_->admit();
  idle.send(DrawOps{ops(R"([{"n":0}])")});
  viewer.view(display_);
  logs_.send_host_draw("display:999", protocol::host::DrawProvisional{parse_json(R"({"elsewhere":true})")});
  logs_.send_host_draw(display_, protocol::host::DrawProvisional{parse_json(R"({"points":[1,2]})")});
  EXPECT_EQ(viewer.expect("draw-provisional"), parse_json(R"({"type":"draw-provisional","frame":{"points":[1,2]}})"));
  EXPECT_THAT(types_of(idle.sync()), IsEmpty());
  EXPECT_FALSE(logs_.draw_log_stamp(display_));
}

}  // namespace
}  // namespace velnor::server
