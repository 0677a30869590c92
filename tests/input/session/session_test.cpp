#include "audio/audio_capture.hpp"
#include "base/base64.hpp"
#include "hub/permissions/prompts.hpp"
#include "hub/revocation.hpp"
#include "hub/settings/switches.hpp"
#include "image/png.hpp"
#include "input/support/input_host.hpp"
#include "platform/support/input_probe.hpp"
#include "platform/support/test_cursor.hpp"
#include "server/features/media/media_feature.hpp"

namespace velnor::server {
namespace {

namespace client = protocol::client;
using enum hub::PermissionSetting;
using protocol::Resource;
using ::testing::ElementsAre;
using testing::eventually;
using testing::InputProbe;
using testing::must;
using testing::TestClient;
using testing::TestWindow;

class InputSession : public ::testing::Test, protected testing::InputHost {};

TEST_F(InputSession, EveryKindOfInputReachesTheApplication) {
  const InputProbe probe;
  TestClient tablet = viewer(allow);
  tablet.send(R"({"type":"pointer-down","x":0.25,"y":0.5,"buttons":1})");
  tablet.send(R"({"type":"pointer-up","x":0.3,"y":0.5,"buttons":1})");
  tablet.send(R"({"type":"pointer-move","x":0.5,"y":0.5})");
  tablet.send(R"({"type":"scroll","cx":0,"cy":0,"dx":0,"dy":0.04})");
  tablet.send(R"({"type":"zoom","cx":0,"cy":0,"delta":-0.06})");
  tablet.send(R"({"type":"key","key":"c","meta":true})");
  tablet.send(R"({"type":"text","text":"Ça va? 你好 👋"})");

  EXPECT_EQ(probe.await_text("cÇa va? 你好 👋"), "cÇa va? 你好 👋");
  EXPECT_THAT(probe.await_buttons(6), ElementsAre("down 1 at 480,540", "up 1 at 960,540", "down 5 at 0,0",
                                                  "up 5 at 0,0", "down ctrl+5 at 0,0", "up ctrl+5 at 0,0"));
  EXPECT_THAT(probe.await(1, {"key ctrl+"}), ElementsAre("key ctrl+c"));
}

TEST_F(InputSession, NothingIsInjectedUntilTheOperatorAgrees) {
  const InputProbe probe;
  TestClient stranger = server->connect();
  TestClient denied = viewer(deny);
  TestClient asking = viewer(ask);
  for (TestClient* const sender : {&stranger, &denied, &asking}) {
    sender->send(client::PointerDown{{.x = 0.1, .y = 0.1, .buttons = 1}});
    sender->send(client::Scroll{.dy = 1});
    sender->send(client::Zoom{.delta = 1});
    sender->send(client::Key{.key = "a"});
    sender->send(client::Text{"b"});
    sender->sync();
  }

  const auto prompts = host.hub.prompts().list_pending_permissions();
  ASSERT_EQ(prompts.size(), 1u);
  host.hub.permission_editor().respond_permission(prompts[0].request_id, true);
  asking.send(client::Key{.key = "End"});
  probe.await(1, {"key End"});
  EXPECT_THAT(probe.await(1, {"key ", "down"}), ElementsAre("key End"));
}

TEST_F(InputSession, ADragIsReleasedHoweverTheClientsInputEnds) {
  const std::pair<std::string_view, std::function<void(TestClient&)>> endings[] = {
      {"denied", [&](TestClient& tablet) { set_permission(tablet, Resource::input, deny); }},
      {"switched off", [&](TestClient&) { must(host.hub.switches().set_input_enabled(false)); }},
      {"revoked", [&](TestClient& tablet) { host.hub.revocation().set_revoked(tablet.client_id(), true); }},
      {"disconnected", [&](TestClient& tablet) { tablet.socket().drop(); }},
      {"unshared", [&](TestClient&) { host.share({}); }},
  };
  for (const auto& [name, end] : endings) {
    const InputProbe probe;
    must(host.hub.switches().set_input_enabled(true));
    TestClient tablet = viewer(allow);
    tablet.send(client::PointerDown{{.x = 0.5, .y = 0.5, .buttons = 1}});
    probe.await_buttons(1);
    end(tablet);
    EXPECT_THAT(probe.await_buttons(2), ElementsAre("down 1 at 960,540", "up 1 at 960,540")) << name;
  }
}

TEST_F(InputSession, ADragDoesNotWaitForAClientThatMayResume) {
  audio::AudioCapture audio;
  webrtc::CameraInflow camera(host.hub.clock());
  const testing::TestServer streaming(host, {feature<MediaFeature>(audio, camera), feature<InputFeature>(services)});
  const InputProbe probe;
  TestClient tablet = streaming.admit();
  set_permission(tablet, Resource::input, allow);
  tablet.view(host.display());
  tablet.send(client::PointerDown{{.x = 0.5, .y = 0.5, .buttons = 1}});
  probe.await_buttons(1);

  const testing::CapturedLog log;
  tablet.socket().drop();
  ASSERT_TRUE(eventually([&] { return log.text().contains("LAN session parked"); }));
  TestClient back(streaming.port(), "resume=" + tablet.resume_token());
  back.expect("resumed");
  EXPECT_EQ(probe.await_buttons(2).back(), "up 1 at 960,540");
}

TEST_F(InputSession, OnlyASharedWindowIsBroughtToTheFrontAndOnlyWithPermission) {
  const TestWindow shared({});
  const TestWindow unshared({});
  const TestWindow front({});
  host.share({host.display(), shared.source_id()});
  platform::Windows& windows = host.screen.geometry().windows();
  ASSERT_TRUE(eventually([&] { return windows.active() == front.number(); }));
  TestClient tablet = viewer(deny);
  const testing::CapturedLog log;

  set_permission(tablet, Resource::foreground, deny);
  tablet.send(client::BringToFront{shared.source_id()});
  EXPECT_TRUE(eventually([&] { return log.text().contains("rejected: bring-to-front is disabled"); }));
  set_permission(tablet, Resource::foreground, allow);
  tablet.send(client::BringToFront{unshared.source_id()});
  EXPECT_TRUE(eventually([&] { return log.text().contains("rejected: source is not a shared window"); }));
  EXPECT_EQ(windows.active(), front.number());

  tablet.send(client::BringToFront{shared.source_id()});
  EXPECT_TRUE(eventually([&] { return windows.active() == shared.number(); }));
}

/// Follows the messages about the pointer, as a client does.
class PointerView {
 public:
  explicit PointerView(TestClient& client) : client_(client) {}

  /// Reads until the pointer is at this place, given as JSON, and has an image of this name.
  void await(std::string_view at, std::string_view name) {
    for (bool there = false; !there;) {
      const json::Value message = client_.next();
      if (testing::type_of(message) == "cursor-image") images.push_back(message);
      there = testing::type_of(message) == "host-pointer" && json::write(message["at"]) == at &&
              std::ranges::any_of(images, [&](const json::Value& image) {
                return image["id"] == message["cursor"] && image["name"] == json::Value(name);
              });
    }
  }

  std::vector<json::Value> images;

 private:
  TestClient& client_;
};

TEST_F(InputSession, TheClientFollowsThePointerAndGetsEachImageOnce) {
  TestWindow backdrop({.bounds = {0, 0, 1920, 1080}, .popup = true});
  const TestWindow window({.bounds = {1000, 600, 400, 200}});
  host.share({host.display(), window.source_id()});
  show_cursor(backdrop, "text");
  warp_pointer(backdrop, 480, 270);
  TestClient tablet = server->admit();
  PointerView view(tablet);

  tablet.send(client::SelectSource{host.display()});
  view.await("[0.25,0.25]", "text");
  show_cursor(backdrop, "pointer");
  view.await("[0.25,0.25]", "pointer");
  show_cursor(backdrop, "text");
  warp_pointer(backdrop, 960, 0);
  view.await("[0.5,0.0]", "text");
  tablet.send(client::SelectSource{window.source_id()});
  view.await("null", "text");

  ASSERT_EQ(view.images.size(), 2u);
  const std::string url = *view.images[0]["png"].get_if<std::string>();
  const auto sprite = image::decode_rgba_png(must(base64::decode(url.substr(url.find(',') + 1))));
  EXPECT_EQ(sprite.value().width, 2 * view.images[0]["size_pt"][0].as_number().value());
}

TEST_F(InputSession, TheChosenKindOfPointerIsToldAsItChangesThoughThePointerStaysPut) {
  TestWindow backdrop({.bounds = {0, 0, 1920, 1080}, .popup = true});
  warp_pointer(backdrop, 480, 270);
  TestClient tablet = server->admit();
  tablet.view(host.display());
  const auto kind_at = [&](std::string_view kind) {
    for (;;) {
      const json::Value message = tablet.next();
      if (testing::type_of(message) == "host-pointer" && message["kind"] == json::Value(kind)) return message["at"];
    }
  };
  EXPECT_EQ(json::write(kind_at("os")), "[0.25,0.25]");
  ASSERT_TRUE(drawing.set_pointer_kind("laser"));
  EXPECT_EQ(json::write(kind_at("laser")), "[0.25,0.25]");
  ASSERT_TRUE(drawing.set_pointer_kind("os"));
  EXPECT_EQ(json::write(kind_at("os")), "[0.25,0.25]");
}

TEST_F(InputSession, ClicksAreMirroredInsideTheSourceAndAReleaseAnywhere) {
  TestWindow backdrop({.bounds = {0, 0, 1920, 1080}, .popup = true});
  const TestWindow window({.bounds = {1000, 600, 400, 200}});
  host.share({host.display(), window.source_id()});
  TestClient watcher = server->admit();
  watcher.view(window.source_id());
  watcher.expect("host-pointer");

  warp_pointer(backdrop, 1100, 10);
  testing::operator_button(3, true);
  testing::operator_button(3, false);
  EXPECT_EQ(json::write(watcher.expect("host-mouse")),
            R"({"at":[0.25,0.0],"button":"secondary","by":"operator","kind":"up","mods":[],"type":"host-mouse"})");

  TestClient driver = viewer(allow);
  driver.send(client::Scroll{.cx = 1200.0 / 1920, .cy = 700.0 / 1080, .dy = 0.04});
  EXPECT_EQ(json::write(watcher.expect("host-mouse")),
            R"({"at":[0.5,0.5],"by":"client","dx":0.0,"dy":1.0,"kind":"scroll","mods":[],"type":"host-mouse"})");
}

}  // namespace
}  // namespace velnor::server
