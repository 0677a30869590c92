#include "ax/attach/hints.hpp"
#include "ax/attach/poses.hpp"
#include "protocol/host_messages.hpp"
#include "support/testing.hpp"

namespace velnor::ax::attach {
namespace {

using protocol::AttachKind;
using protocol::AxNode;

AxNode node(std::string id, std::optional<protocol::Frame> frame, std::vector<AxNode> children = {}) {
  AxNode made;
  made.id = std::move(id);
  made.role = "AXButton";
  made.label = "label of " + made.id;
  made.app = "Widgets";
  made.frame = frame;
  made.children = std::move(children);
  return made;
}

TEST(AttachIds, WindowKeysAndBareWindows) {
  struct Case {
    std::string_view source, id, key;
    bool window, bare;
  };
  const Case cases[] = {
      {"display:1", "window:12#", "window:12", true, false},
      {"display:1", "window:12#2/0/5", "window:12", false, false},
      {"display:1", "window:12#2#3", "window:12", false, false},
      {"display:1", "window:12", "window:12", false, true},
      {"display:1", "window:", "window:", false, true},
      {"display:1", "windo", "display:1", false, false},
      {"window:7", "2/0/5", "window:7", false, false},
      {"window:7", "", "window:7", false, false},
      {"display:1", "#", "", true, false},
  };
  for (const auto& [source, id, key, window, bare] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(window_key(source, id), key);
    EXPECT_EQ(is_window_id(id), window);
    EXPECT_EQ(is_bare_window(id), bare);
  }
}

TEST(AttachStrip, KindsRolesAndFramesFollowTheIds) {
  auto tree = node(
      "ignored", std::nullopt,
      {node("window:12#", protocol::Frame{10, 20, 300, 200}, {node("window:12#0", protocol::Frame{12, 22, 50, 20})})});
  tree.children[0].covered = true;
  tree.children[0].children[0].value = "dropped";
  tree.children[0].children[0].focused = true;

  const auto screen = strip(tree, "display:1", true);
  EXPECT_EQ(screen.id, "display:1");
  EXPECT_EQ(screen.kind, AttachKind::screen);
  EXPECT_EQ(screen.role, std::nullopt);
  EXPECT_EQ(screen.frame, (protocol::Frame{0, 0, 0, 0}));
  ASSERT_EQ(screen.children.size(), 1);
  const auto& window = screen.children[0];
  EXPECT_EQ(window.kind, AttachKind::window);
  EXPECT_EQ(window.role, std::nullopt);
  EXPECT_EQ(window.label, "label of window:12#");
  EXPECT_TRUE(window.covered);
  ASSERT_EQ(window.children.size(), 1);
  EXPECT_EQ(window.children[0].kind, AttachKind::element);
  EXPECT_EQ(window.children[0].role, "AXButton");
  EXPECT_EQ(json::write(window.children[0]),
            R"({"id":"window:12#0","kind":"element","role":"AXButton","label":"label of window:12#0",)"
            R"("app":"Widgets","frame":[12.0,22.0,50.0,20.0]})");

  EXPECT_EQ(strip(node("2/0", std::nullopt), "window:7", true).kind, AttachKind::window);
  EXPECT_EQ(strip(node("2/0", protocol::Frame{1, 2, 3, 4}), "window:7", false).kind, AttachKind::element);
}

TEST(AttachStrip, FramelessNodesGiveTheirPlaceToTheirChildren) {
  const protocol::Frame f{1, 1, 1, 1};
  const auto tree =
      node("", f,
           {node("a", f), node("group", std::nullopt, {node("b", f), node("inner", std::nullopt, {node("c", f)})}),
            node("d", f, {node("e", std::nullopt, {node("f", f)})})});
  const auto stripped = strip(tree, "window:7", true);
  std::vector<std::string> ids;
  for (const auto& child : stripped.children) ids.push_back(child.id);
  EXPECT_THAT(ids, ::testing::ElementsAre("a", "b", "c", "d"));
  ASSERT_EQ(stripped.children[3].children.size(), 1);
  EXPECT_EQ(stripped.children[3].children[0].id, "f");
}

TEST(AttachTargets, PayloadWritesEveryKeyInOrder) {
  EXPECT_EQ(json::write(TargetsPayload{}), R"({"captureRect":null,"root":null,"axReady":false})");
  const protocol::host::AttachTargets wire{"display:1", std::nullopt, std::nullopt, false};
  EXPECT_EQ(protocol::write_host_message(wire), R"({"type":"attach-targets","sourceId":"display:1","root":null})");
}

}  // namespace
}  // namespace velnor::ax::attach

namespace velnor::ax::attach {
namespace {

platform::WindowInfo window_at(platform::WindowNumber number, Rect bounds, std::optional<std::int32_t> pid = 2) {
  return {.number = number, .pid = pid, .bounds = bounds, .frame = bounds, .surface = bounds, .on_screen = true};
}

TEST(AttachPoses, ScreenFindsWindowsByTheirSource) {
  const Screen screen({window_at(5, {0, 0, 10, 10}), window_at(7, {0, 0, 10, 10})});
  const std::pair<std::string_view, std::optional<std::size_t>> cases[] = {{"window:5", 0},
                                                                           {"window:+7", 1},
                                                                           {"window:7#", std::nullopt},
                                                                           {"window:", std::nullopt},
                                                                           {"window:+", std::nullopt},
                                                                           {"window:9", std::nullopt},
                                                                           {"window:4294967301", std::nullopt},
                                                                           {"display:5", std::nullopt}};
  for (const auto& [id, index] : cases) EXPECT_EQ(screen.index_of(id), index) << id;
}

TEST(AttachPoses, OnlyAMoveOfHalfAPointWithoutResizingCounts) {
  const Rect before{100, 100, 300, 200};
  EXPECT_TRUE(moved_only(before, {110, 100, 300, 200}));
  EXPECT_TRUE(moved_only(before, {100, 99.5, 300.4, 200}));
  EXPECT_FALSE(moved_only(before, {100.4, 100.4, 300, 200}));
  EXPECT_FALSE(moved_only(before, {110, 100, 301, 200}));
  EXPECT_FALSE(moved_only(before, before));
}

TEST(AttachPoses, ClipCutsOutOrdinaryWindowsInFrontOfOtherApplications) {
  constexpr int kOwn = 1;
  const Rect target{100, 100, 200, 200};
  auto overlay = window_at(1, {0, 0, 1000, 1000}, kOwn);
  auto menu = window_at(2, {150, 150, 20, 20});
  menu.layer = platform::WindowLayer::popup;
  auto ghost = window_at(3, {150, 150, 20, 20});
  ghost.alpha = 0;
  const auto touching = window_at(4, {300, 100, 50, 50});
  const auto unowned = window_at(5, {100, 100, 200, 100}, std::nullopt);
  const Screen screen({overlay, menu, ghost, touching, unowned, window_at(9, target)});
  EXPECT_THAT(clip_in_front(screen, 5, kOwn).value(), ::testing::ElementsAre(Rect{100, 200, 200, 100}));
  EXPECT_EQ(clip_in_front(screen, 0, kOwn), std::nullopt);
  EXPECT_EQ(clip_in_front(Screen({overlay, menu, ghost, touching, window_at(9, target)}), 4, kOwn), std::nullopt);

  std::vector<platform::WindowInfo> many;
  for (int i = 0; i < 30; ++i) many.push_back(window_at(100 + i, {100.0 + i * 5, 100, 5, 200}));
  many.push_back(window_at(9, target));
  const auto clip = clip_in_front(Screen(many), 30, kOwn).value();
  ASSERT_FALSE(clip.empty());
  EXPECT_EQ(clip.front().x, 220) << "only the first 24 windows are cut out";
}

TEST(AttachHints, SignatureIgnoresTheOrderOfTargetsAndNamesWindowsOnce) {
  const Owned one{{{"display:1", "window:7#0/1"}, {"display:1", "window:7#0/0"}}, {"window:7"}};
  const Owned other{{{"display:1", "window:7#0/0"}, {"display:1", "window:7#0/1"}}, {"window:7"}};
  EXPECT_EQ(signature(one), signature(other));
  EXPECT_THAT(signature(one),
              ::testing::ElementsAre("display:1\x1fwindow:7#0/0", "display:1\x1fwindow:7#0/1", "window:7"));
  EXPECT_NE(signature(one), signature(Owned{{{"display:10", "window:7#0/0"}}, {"window:7"}}));
}

}  // namespace
}  // namespace velnor::ax::attach
