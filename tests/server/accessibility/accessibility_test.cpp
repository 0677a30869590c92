#include "server/features/accessibility.hpp"

#include <csignal>

#include "ax/support/sample_app.hpp"
#include "base/logging.hpp"
#include "hub/focus.hpp"
#include "hub/settings/settings.hpp"
#include "hub/settings/switches.hpp"
#include "platform/linux/input_services.hpp"
#include "server/features/input.hpp"
#include "server/support/test_server.hpp"

namespace velnor::server {
namespace {

using namespace protocol::client;
using protocol::AxNode;
using ::testing::Contains;
using testing::find_node;
using testing::must;
using testing::node_labelled;
using ::testing::Not;
using testing::SampleApp;
using testing::TestClient;
using enum protocol::AxActionKind;

std::optional<AxNode> root_of(const json::Value& message) {
  return must(json::read<std::optional<AxNode>>(json::write(message["root"])));
}

/// A client views "Main", which is shared and lies behind "Private", which is not.
class Accessibility : public ::testing::Test {
 protected:
  Accessibility() {
    app.activate("Main");
    app.activate("Private");
    testing::turn_every_switch_on(host.hub);
    must(host.hub.settings().set_experiment_enabled("accessibility-tree", true));
    host.share({main});
    client.view(main);
  }

  std::optional<AxNode> request_tree() {
    client.send(RequestAxTree{main});
    return root_of(client.expect("ax-tree"));
  }

  /// Reads the trees that come unasked, up to one that has the label.
  AxNode pushed_node(std::string_view label) {
    while (true) {
      const auto tree = root_of(client.expect("ax-tree"));
      if (tree && find_node(*tree, label) != nullptr) return node_labelled(tree, label);
    }
  }

  void expect_silence(const std::string& source, const std::string& id_prefix) {
    client.send(RequestAxTree{source});
    client.send(RequestAxMenu{source, id_prefix + "menubar"});
    client.send(RequestAxAction{source, id_prefix + "0/3", press, {}});
    const auto answers = testing::types_of(client.sync());
    EXPECT_THAT(answers, Not(Contains("ax-tree")));
    EXPECT_THAT(answers, Not(Contains("ax-menu")));
  }

  SystemClock clock;
  testing::TestHost host{clock};
  std::unique_ptr<platform::Accessibility> accessibility = platform::open_accessibility();
  std::unique_ptr<platform::WindowWatch> window_watch = must(platform::open_window_watch());
  ax::Services ax{
      {*accessibility, host.screen.geometry()}, window_watch.get(), host.hub.channels(), host.hub.ports(), clock};
  input::InputServices input{host.hub, platform::open_input_devices(), ax.desktop()};
  SampleApp app{ax.desktop(), {{"Main", 100, 100}, {"Private", 700, 100}}};
  const std::string main = app.source("Main");
  testing::TestServer server{host, {feature<AccessibilityFeature>(ax), feature<InputFeature>(input)}};
  TestClient client = server.admit();
};

TEST_F(Accessibility, ClientReadsActsAndIsSentTheChangedTree) {
  client.send(RequestAxTree{main});
  const auto message = client.expect("ax-tree");
  EXPECT_EQ(json::write(message["captureRect"]), json::write(host.screen.geometry().source_rect(main)->to_array()));
  const auto tree = root_of(message);

  client.send(RequestAxAction{main, node_labelled(tree, "name").id, set_value, {}});
  client.send(RequestAxAction{main, node_labelled(tree, "slider").id, set_value, "30"});
  client.send(RequestAxAction{main, node_labelled(tree, "Go").id, press, {}});
  EXPECT_EQ(pushed_node("Gone").role, "AXStaticText");
  EXPECT_THAT(app.reports(), Contains("Main: volume=30%"));
  EXPECT_THAT(app.reports(), Not(Contains("Main: name=")));
}

TEST_F(Accessibility, TreeThatIsReadAgainUnchangedIsNotSentAgain) {
  const auto tree = request_tree();
  const auto seq = ax.snapshots().valid(main)->seq;
  ax.snapshots().changed();
  ASSERT_TRUE(testing::eventually([&] {
    const auto snapshot = ax.snapshots().valid(main);
    return snapshot && snapshot->seq > seq;
  }));
  client.send(RequestAxAction{main, node_labelled(tree, "Go").id, press, {}});
  EXPECT_NE(find_node(root_of(client.expect("ax-tree")).value(), "Gone"), nullptr) << "only the changed tree is sent";
}

TEST_F(Accessibility, ClientOpensAMenuPicksFromItAndClosesIt) {
  const std::string fruit = node_labelled(request_tree(), "fruit").id;
  client.send(RequestAxMenu{main, fruit});
  const auto menu = client.expect("ax-menu");
  EXPECT_EQ(menu["nodeId"], json::Value(fruit));
  client.send(RequestAxAction{main, node_labelled(root_of(menu), "Pear").id, pick, {}});
  EXPECT_TRUE(app.will_report("Main: fruit=1"));

  client.send(RequestAxAction{main, fruit, show_menu, {}});
  pushed_node("Plum");
  client.send(CloseAxMenu{main, fruit});
  EXPECT_TRUE(app.will_report("Main: fruit closed"));
}

TEST_F(Accessibility, ClientTapsTypesAndScrollsInAWindowThatIsNotInFront) {
  const auto tree = request_tree();
  const Rect picture = host.screen.geometry().source_rect(main).value();
  const Point go = testing::centre_of(node_labelled(tree, "Go"));
  for (const char* rest : {R"("pointer-down","buttons":1)", R"("pointer-up","buttons":0)"}) {
    client.send(fmt::format(R"({{"type":{},"x":{},"y":{},"pressure":0,"tiltX":0,"tiltY":0,"pointerType":"touch"}})",
                            rest, (go.x - picture.x) / picture.width, (go.y - picture.y) / picture.height));
  }
  client.send(Text{"héllo!"});
  client.send(Key{.key = "Backspace"});
  client.send(Scroll{.cx = 0.5, .cy = 0.9, .dy = 0.2});
  client.send(Scroll{.dy = 0.2, .node_id = node_labelled(tree, "editor").id});

  EXPECT_TRUE(app.will_report("Main: scroll=60%"));
  EXPECT_THAT(app.reports(), Contains("Main: go clicked"));
  EXPECT_THAT(app.reports(), Contains(::testing::MatchesRegex("Main: name=.*héllo(abc)?")));
  EXPECT_THAT(app.reports(), Not(Contains(::testing::StartsWith("Private: name"))));
  EXPECT_TRUE(app.is_active("Private"));
  pushed_node("Gone");  // Only the application's own notice tells of this change.
}

TEST_F(Accessibility, MovedWindowIsAnnouncedAndThenReadAgain) {
  auto shifts = host.hub.channels().layout_shifts.subscribe();
  std::atomic<int> looks = 0;
  const auto looking = logging::listen([&](auto, std::string_view line) { looks += line.contains("trees are stale"); });
  const double top = node_labelled(request_tree(), "Go").frame.value()[1];
  const auto move_down = [&] {
    const auto window = app.window("Main");
    host.screen.geometry().windows().move(window.number, {window.frame.x, window.frame.y + 40});
    ASSERT_TRUE(testing::eventually([&] { return app.window("Main").frame.y == window.frame.y + 40; }));
    ASSERT_TRUE(testing::eventually([&] { return looks.exchange(0) > 0; }));
  };
  move_down();
  EXPECT_FALSE(shifts.try_recv()) << "where the window was before the first look is unknown";
  move_down();
  // The application may have told of its move before the watcher did.
  bool shifted = false, read_again = false;
  while (!shifted || !read_again) {
    const auto message = client.next();
    if (message["type"] == json::Value("layout-shift")) {
      EXPECT_EQ(json::write(message["shifts"]),
                json::write(std::vector{std::tuple(app.window("Main").number, 0.0, 40.0)}));
      shifted = true;
    }
    if (message["type"] != json::Value("ax-tree")) continue;
    // A window that is on the move may not be found for a moment.
    const auto tree = root_of(message);
    const auto* const go = tree ? find_node(*tree, "Go") : nullptr;
    read_again |= go != nullptr && go->frame.value()[1] == top + 80;
  }
}

TEST_F(Accessibility, ClientHearsWhenATextFieldTakesTheFocus) {
  const auto tree = request_tree();
  const auto focus_becomes = [&](bool focused) {
    while (true) {
      auto message = client.expect("input-focus");
      if (message["focused"] == json::Value(focused)) return message;
    }
  };
  app.activate("Main");
  host.hub.focus().start_focus_watcher();
  const auto rect = must(json::read<protocol::FocusRect>(json::write(focus_becomes(true)["rect"])));
  const Rect picture = host.screen.geometry().source_rect(main).value();
  EXPECT_NEAR(picture.y + rect.y * picture.height, node_labelled(tree, "name").frame.value()[1], 0.01);

  client.send(RequestAxAction{main, node_labelled(tree, "Go").id, focus, {}});
  focus_becomes(false);
  client.send(RequestAxAction{main, node_labelled(tree, "editor").id, focus, {}});
  focus_becomes(true);
}

TEST_F(Accessibility, NothingIsGivenOrDoneWithoutTheShareTheExperimentAndThePermission) {
  const std::string other = app.source("Private");
  host.screen.geometry().windows().move(app.window("Private").number, {300, 100});
  ASSERT_TRUE(testing::eventually([&] { return app.window("Private").frame.x == 300; }));
  expect_silence(other, "");
  expect_silence(host.display(), other + "#");
  client.send(RequestAxAction{main, other + "#0/3", press, {}});
  client.send(RequestAxMenu{main, other + "#menubar"});
  EXPECT_FALSE(root_of(client.expect("ax-menu")));

  must(host.hub.settings().set_experiment_enabled("accessibility-tree", false));
  expect_silence(main, "");
  must(host.hub.settings().set_experiment_enabled("accessibility-tree", true));
  must(host.hub.switches().set_input_enabled(false));
  expect_silence(main, "");

  // The application answers in order, so it has reported any press by the time that it can be read.
  EXPECT_TRUE(ax.snapshots().refetch(main)->tree);
  EXPECT_THAT(app.reports(), Not(Contains(::testing::EndsWith("go clicked"))));
}

std::optional<protocol::AttachNode> attach_root_of(const json::Value& message) {
  return must(json::read<std::optional<protocol::AttachNode>>(json::write(message["root"])));
}

const protocol::AttachNode* find_target(const protocol::AttachNode& node, std::string_view label) {
  if (node.label == label) return &node;
  for (const auto& child : node.children) {
    if (const auto* found = find_target(child, label)) return found;
  }
  return nullptr;
}

TEST_F(Accessibility, ClientThatMayDrawIsToldWhatToAttachToAndOfEveryChange) {
  must(host.hub.settings().set_experiment_enabled("accessibility-tree", false));
  client.send(RequestAttachTargets{main});
  const auto message = client.expect("attach-targets");
  EXPECT_EQ(message["sourceId"], json::Value(main));
  EXPECT_EQ(message["axReady"], json::Value(true));
  EXPECT_EQ(json::write(message["captureRect"]), json::write(host.screen.geometry().source_rect(main)->to_array()));
  const auto root = attach_root_of(message);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->kind, protocol::AttachKind::window);
  const auto* go = find_target(*root, "Go");
  ASSERT_NE(go, nullptr);
  const double top = go->frame[1];

  const auto window = app.window("Main");
  host.screen.geometry().windows().move(window.number, {window.frame.x, window.frame.y + 40});
  while (true) {
    const auto pushed = attach_root_of(client.expect("attach-targets"));
    const auto* moved = pushed ? find_target(*pushed, "Go") : nullptr;
    if (moved != nullptr && moved->frame[1] == top + 40) break;
  }

  // A push that was on its way before drawing went off may still arrive; nothing after it.
  must(host.hub.switches().set_drawing_enabled(false));
  client.sync();
  client.send(RequestAttachTargets{main});
  EXPECT_THAT(testing::types_of(client.sync()), Not(Contains("attach-targets")));
}

std::string poses_of(const json::Value& message) {
  return json::write(must(json::read<std::vector<protocol::AttachPose>>(json::write(message["poses"]))));
}

std::string pose_list(const std::string& id, protocol::Frame frame) {
  return json::write(std::vector{protocol::AttachPose{id, frame, std::nullopt}});
}

TEST_F(Accessibility, BoundTargetsArePosedAgainOnlyWhenTheyMove) {
  client.send(RequestAttachTargets{main});
  const auto root = attach_root_of(client.expect("attach-targets")).value();
  const auto go = *find_target(root, "Go");
  client.send(AttachBindings{main, {go.id, "9/9/9"}});
  auto first = client.expect("attach-poses");
  EXPECT_EQ(poses_of(first), pose_list(go.id, go.frame));
  EXPECT_EQ(json::write(first["gone"]), R"(["9/9/9"])");

  const auto window = app.window("Main");
  host.screen.geometry().windows().move(window.number, {window.frame.x + 100, window.frame.y});
  const auto moved = client.expect("attach-poses");
  auto frame = go.frame;
  frame[0] += 100;
  EXPECT_EQ(poses_of(moved), pose_list(go.id, frame));
  EXPECT_TRUE(moved["gone"].is_null()) << "a target that is gone is told once";

  client.send(AttachBindings{main, {}});
  client.send(AttachBindings{main, {go.id}});
  EXPECT_EQ(poses_of(client.expect("attach-poses")), pose_list(go.id, frame))
      << "binding again tells every target anew";
}

TEST_F(Accessibility, ATargetWhoseWindowClosesIsToldGoneOnce) {
  auto closing = std::make_unique<SampleApp>(ax.desktop(), std::vector<SampleApp::Window>{{"Closing", 1300, 100}});
  const std::string display = host.display();
  host.share({main, display});
  client.view(display);
  client.send(RequestAttachTargets{display});
  const auto root = attach_root_of(client.expect("attach-targets")).value();
  const auto in_window = [&](std::string_view title) {
    const auto found =
        std::ranges::find_if(root.children, [&](const protocol::AttachNode& node) { return node.label == title; });
    return found == root.children.end() ? nullptr : find_target(*found, "Go");
  };
  const auto* doomed = in_window("Closing");
  const auto* kept = in_window("Main");
  ASSERT_NE(doomed, nullptr);
  ASSERT_NE(kept, nullptr);
  client.send(AttachBindings{display, {doomed->id, kept->id}});
  client.expect("attach-poses");

  closing.reset();
  auto gone = client.expect("attach-poses");
  while (gone["gone"].is_null()) gone = client.expect("attach-poses");
  EXPECT_EQ(json::write(gone["gone"]), json::write(std::vector{doomed->id}));

  const auto window = app.window("Main");
  host.screen.geometry().windows().move(window.number, {window.frame.x + 100, window.frame.y});
  auto moved = client.expect("attach-poses");
  EXPECT_TRUE(moved["gone"].is_null()) << "a target whose window closed is told gone once";
}

TEST_F(Accessibility, StoppedApplicationHoldsUpOnlyItsOwnSession) {
  const SampleApp healthy(ax.desktop(), {{"Healthy", 1300, 100}});
  host.share({main, healthy.source("Healthy")});
  TestClient second = server.admit();
  app.signal(SIGSTOP);
  EXPECT_FALSE(request_tree());

  constexpr int kRequests = 30;  // Each costs a time-out for as long as the application is stopped.
  for (int i = 0; i < kRequests; ++i) client.send(RequestAxMenu{main, "menubar"});
  second.send(RequestAxTree{healthy.source("Healthy")});
  EXPECT_TRUE(root_of(second.expect("ax-tree")));

  app.signal(SIGCONT);
  for (int i = 1; i < kRequests; ++i) client.expect("ax-menu");
  EXPECT_TRUE(root_of(client.expect("ax-menu"))) << "the first session was still waiting when the second was served";
  client.send(RequestAxTree{main});
  pushed_node("Go");
}

}  // namespace
}  // namespace velnor::server
