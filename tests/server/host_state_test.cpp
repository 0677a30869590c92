#include "hub/channels.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/permissions/prompts.hpp"
#include "hub/settings/settings.hpp"
#include "hub/settings/switches.hpp"
#include "server/support/session_fixture.hpp"

namespace velnor::server {
namespace {

using namespace testing;
using namespace protocol::client;
using protocol::Resource;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

using Mirroring = SessionFixture;

TEST_F(Mirroring, EachChangeOnTheHostSendsItsState) {
  TestClient client = server_->admit();
  auto& switches = hub_.switches();
  const auto sent_after = [&](const Result<>& change) {
    must(change);
    return json::write(client.next());
  };
  EXPECT_EQ(sent_after(hub_.settings().set_shortcuts(json::Object{{"undo", json::Array{"Z"}}})),
            R"({"keymap":{"undo":["Z"]},"type":"keymap-state"})");
  EXPECT_EQ(sent_after(hub_.settings().set_experiment_enabled("accessibility-tree", true)),
            R"({"enabled":false,"type":"ax-state"})");

  const std::pair<Result<> (hub::HostSwitches::*)(bool), std::string> cases[] = {
      {&hub::HostSwitches::set_drawing_enabled, "drawing-state"},
      {&hub::HostSwitches::set_foreground_enabled, "foreground-state"},
      {&hub::HostSwitches::set_audio_enabled, "audio-state"},
      {&hub::HostSwitches::set_terminal_enabled, "terminal-state"},
      {&hub::HostSwitches::set_virtual_monitor_enabled, "virtual-monitor-state"},
  };
  for (const auto& [set, type] : cases) {
    must((switches.*set)(true));
    EXPECT_EQ(client.expect(type)["enabled"], true) << type;
  }
}

TEST_F(Mirroring, ObstacleIsToldOnlyWhileTheSwitchIsOn) {
  TestClient client = server_->admit();
  must(hub_.switches().set_input_enabled(true));
  const json::Value on = client.expect("input-state");
  EXPECT_EQ(on["enabled"], false);
  EXPECT_FALSE(on["unavailable"].is_null());

  must(hub_.switches().set_input_enabled(false));
  EXPECT_EQ(client.expect("input-state"), parse_json(R"({"type":"input-state","enabled":false})"));
}

TEST_F(Mirroring, RequestAsksTheOperatorAgainAfterANoAndOnlyTheAskerHearsTheAnswer) {
  const Capable input(hub_.ports().input_trust);
  must(hub_.switches().set_input_enabled(true));
  must(hub_.settings().set_experiment_enabled("accessibility-tree", true));
  must(hub_.permission_editor().set_global_permission(hub::PrincipalKind::device, Resource::input,
                                                      hub::GlobalPermission::ask));
  TestClient client = server_->admit();
  TestClient other = server_->admit();

  for (const bool allowed : {false, true}) {
    client.send(RequestPermission{Resource::connect});
    client.send(RequestPermission{Resource::input});
    client.sync();
    const auto prompts = hub_.prompts().list_pending_permissions();
    ASSERT_EQ(prompts.size(), 1u);
    hub_.permission_editor().respond_permission(prompts[0].request_id, allowed);

    // The answer and the new states are announced apart, so either may come first.
    std::vector<json::Value> states(9);
    std::ranges::generate(states, [&] { return client.next(); });
    const json::Value answer = json::Object{{"type", "permission-result"}, {"resource", "input"}, {"allowed", allowed}};
    EXPECT_EQ(std::erase(states, answer), 1u);
    ASSERT_THAT(types_of(states), ElementsAre("input-state", "drawing-state", "foreground-state", "camera-state",
                                              "audio-state", "ax-state", "virtual-monitor-state", "terminal-state"));
    EXPECT_EQ(states[0]["enabled"], true);
    EXPECT_EQ(states[0]["ask"] == true, !allowed);
    EXPECT_EQ(states[5]["enabled"], allowed);
    EXPECT_THAT(types_of(other.until("terminal-state")), Not(Contains("permission-result")));
  }
}

TEST_F(Mirroring, FocusIsPlacedOnTheViewedSource) {
  host_.share({host_.display()});
  TestClient client = server_->admit();
  const Rect display = host_.screen.geometry().source_rect(host_.display()).value();
  const hub::FocusInfo field{true, Rect{display.width / 2, 0, display.width / 4, display.height / 2}};

  hub_.channels().focus.send(field);
  EXPECT_EQ(client.next(), parse_json(R"({"type":"input-focus","focused":false})"));
  client.view(host_.display());
  hub_.channels().focus.send(field);
  EXPECT_EQ(client.next(),
            parse_json(R"({"type":"input-focus","focused":true,"rect":{"x":0.5,"y":0.0,"w":0.25,"h":0.5}})"));
}

TEST_F(Mirroring, IdleSessionSetsNoTimer) {
  const std::size_t before = clock_.pending_timers();
  TestClient client = server_->admit();
  EXPECT_THAT(client.sync(), IsEmpty());
  EXPECT_EQ(clock_.pending_timers(), before);
}

}  // namespace
}  // namespace velnor::server
