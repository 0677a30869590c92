#include <gtest/gtest.h>

#include "ax/shot.hpp"

namespace velnor::ax::shot {
namespace {

protocol::AxNode node(std::string id, std::optional<protocol::Frame> frame,
                      std::vector<protocol::AxNode> children = {}) {
  return {.id = std::move(id), .role = "AXGroup", .frame = frame, .children = std::move(children)};
}

TEST(UiPassShot, PixelBoxesRoundOutwardsAndAreNotClipped) {
  const ImageMap map{{0, 0, 1440, 900}, 2880, 1800};
  EXPECT_EQ(pixel_box({10.25, 20.5, 100.3, 30}, map), (std::array<std::int64_t, 4>{20, 41, 202, 60}));
  EXPECT_EQ(pixel_box({-10, 890, 20, 20}, map), (std::array<std::int64_t, 4>{-20, 1780, 40, 40}));
  const ImageMap offset{{1920, 0, 1280, 720}, 1280, 720};
  EXPECT_EQ(pixel_box({1930.5, 10, 10, 10}, offset), (std::array<std::int64_t, 4>{10, 10, 11, 10}));
}

TEST(UiPassShot, KeepsWhatShowsAndCoversWhatOnlyHoldsIt) {
  const Rect area{0, 0, 100, 100};
  const ImageMap map{area, 200, 200};
  const std::vector<Rect> occluders{{0, 0, 50, 100}};
  // A frameless root over a hidden parent whose child shows; a hidden leaf, and one off the area.
  const auto tree = node("", std::nullopt,
                         {node("0", protocol::Frame{0, 0, 40, 40}, {node("0/0", protocol::Frame{30, 10, 40, 10})}),
                          node("1", protocol::Frame{10, 60, 20, 20}), node("2", protocol::Frame{120, 0, 10, 10})});

  const auto converted = convert(tree, map, area, occluders);
  ASSERT_TRUE(converted);
  EXPECT_TRUE(converted->covered);
  EXPECT_EQ(converted->bbox, (std::array<std::int64_t, 4>{0, 0, 0, 0}));
  ASSERT_EQ(converted->children.size(), 1U);
  const UiNode& parent = converted->children[0];
  EXPECT_EQ(parent.id, "0");
  EXPECT_TRUE(parent.covered) << "it lies behind the occluder, but holds a child that shows";
  ASSERT_EQ(parent.children.size(), 1U);
  EXPECT_FALSE(parent.children[0].covered);
  EXPECT_EQ(parent.children[0].bbox, (std::array<std::int64_t, 4>{60, 20, 80, 20}));

  EXPECT_FALSE(convert(node("", protocol::Frame{0, 0, 40, 40}), map, area, occluders)) << "nothing of it shows";
  EXPECT_FALSE(convert(node("", std::nullopt), map, area, {})) << "no frame and nothing below";
}

TEST(UiPassShot, WritesTheEngineTheLibraryExpects) {
  UiPass pass{.engine = std::string(kEngine)};
  EXPECT_EQ(json::to_raw(pass).text, R"({"engine":"macos-ax","windows":[]})");
}

}  // namespace
}  // namespace velnor::ax::shot

namespace velnor::ax::shot {
namespace {

UiNode box(std::string id, PixelBox bbox, std::vector<UiNode> children = {}) {
  return {.id = std::move(id), .role = "AXGroup", .bbox = bbox, .children = std::move(children)};
}

UiPass pass_of(UiNode root) {
  return {.engine = "macos-ax", .windows = {{.id = "window:7", .app = "App", .bbox = {0, 0, 400, 300}, .root = root}}};
}

TEST(UiPassShot, CroppingMovesToTheCropAndCoversWhatOnlyHoldsIt) {
  const UiPass pass = pass_of(box("", {0, 0, 400, 300}, {box("0", {90, 90, 40, 40}), box("1", {300, 0, 50, 50})}));
  const auto cropped = pass_in_crop(pass, {100, 100, 100, 100});
  ASSERT_TRUE(cropped);
  const UiWindow& window = cropped->windows.at(0);
  EXPECT_EQ(window.bbox, (PixelBox{-100, -100, 400, 300}));
  EXPECT_FALSE(window.root.covered);
  ASSERT_EQ(window.root.children.size(), 1U);
  EXPECT_EQ(window.root.children[0].bbox, (PixelBox{-10, -10, 40, 40})) << "partly inside keeps its full size";

  EXPECT_FALSE(pass_in_crop(pass_of(box("", {0, 0, 10, 10})), {100, 100, 10, 10})) << "misses everything";
  const auto held = pass_in_crop(pass_of(box("", {0, 0, 10, 10}, {box("0", {150, 150, 5, 5})})), {100, 100, 100, 100});
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->windows[0].root.covered) << "outside, but holds what is inside";
}

TEST(UiPassShot, RemovingTakesWhatLiesWhollyInsideWithAllBelowIt) {
  const UiPass pass = pass_of(box(
      "", {0, 0, 400, 300}, {box("0", {10, 10, 20, 20}, {box("0/0", {12, 12, 2, 2})}), box("1", {25, 25, 20, 20})}));
  EXPECT_EQ(pass_outside(pass, {}), pass);
  const PixelBox thin[] = {{0, 0, 0, 500}};
  EXPECT_EQ(pass_outside(pass, thin), pass) << "a rectangle without width removes nothing";
  const PixelBox cover[] = {{10, 10, 20, 20}};
  const auto left = pass_outside(pass, cover);
  ASSERT_TRUE(left);
  ASSERT_EQ(left->windows[0].root.children.size(), 1U);
  EXPECT_EQ(left->windows[0].root.children[0].id, "1");
  const PixelBox all[] = {{0, 0, 400, 300}};
  EXPECT_FALSE(pass_outside(pass, all));
}

}  // namespace
}  // namespace velnor::ax::shot
