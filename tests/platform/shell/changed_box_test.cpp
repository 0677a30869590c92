#include "platform/linux/shell/changed_box.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velnor::platform::gtk {
namespace {

/// A picture of 6 × 4 pixels, with 8 bytes of padding at the end of each row.
constexpr int kWidth = 6;
constexpr int kHeight = 4;
constexpr int kStride = 4 * kWidth + 8;

struct Change {
  int x;
  int y;
  int byte;  // Which of the pixel's four; -1 for a padding byte after the row.
};

TEST(ChangedBoxTest, HoldsEveryChangedPixelAndNothingMore) {
  struct Case {
    const char* what;
    std::vector<Change> changes;
    std::optional<PixelBox> box;
  };
  const Case cases[] = {
      {"nothing", {}, std::nullopt},
      {"the first pixel", {{0, 0, 0}}, PixelBox{0, 0, 1, 1}},
      {"the last pixel, by its alpha alone", {{5, 3, 3}}, PixelBox{5, 3, 6, 4}},
      {"two far apart", {{1, 0, 2}, {4, 2, 0}}, PixelBox{1, 0, 5, 3}},
      {"a later row reaching farther left", {{4, 1, 1}, {2, 3, 1}}, PixelBox{2, 1, 5, 4}},
      {"only the padding", {{0, 1, -1}, {0, 3, -1}}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> before(static_cast<std::size_t>(kStride) * kHeight, 0x40);
    std::vector<std::uint8_t> after = before;
    for (const Change& change : c.changes) {
      const int offset = change.byte < 0 ? 4 * kWidth : 4 * change.x + change.byte;
      after[static_cast<std::size_t>(change.y * kStride + offset)] ^= 0x01;
    }
    EXPECT_EQ(changed_box(before, after, kWidth, kHeight, kStride), c.box) << c.what;
  }
}

TEST(ChangedBoxTest, PicturesThatDontHoldTheirSizeAreChangedAllOver) {
  const std::vector<std::uint8_t> short_one(static_cast<std::size_t>(kStride) * (kHeight - 1), 0);
  const std::vector<std::uint8_t> whole(static_cast<std::size_t>(kStride) * kHeight, 0);
  const PixelBox all{0, 0, kWidth, kHeight};
  EXPECT_EQ(changed_box(short_one, whole, kWidth, kHeight, kStride), all);
  EXPECT_EQ(changed_box(whole, short_one, kWidth, kHeight, kStride), all);
  EXPECT_EQ(changed_box(whole, whole, kWidth, kHeight, 4 * kWidth - 4), all);
}

}  // namespace
}  // namespace velnor::platform::gtk
