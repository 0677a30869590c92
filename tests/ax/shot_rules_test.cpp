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
