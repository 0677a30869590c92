#include "shots/stitch.hpp"

#include <algorithm>
#include <functional>

#include "shots/support/page.hpp"
#include "support/testing.hpp"

namespace velnor::shots::stitch {
namespace {

using image::RgbaImage;
using testing::Page;
using testing::paint_row;

RgbaImage blank(std::uint32_t width, std::uint32_t height) {
  return {width, height, image::Bytes(std::size_t{width} * height * 4, 200)};
}

TEST(Stitch, StartsOnlyWithAUsableTileOfAtLeast32Rows) {
  EXPECT_FALSE(Stitch::bounded(blank(64, 31), 1'000'000));
  EXPECT_TRUE(Stitch::bounded(blank(64, 32), 1'000'000));
  RgbaImage short_bytes = blank(64, 40);
  short_bytes.bytes.pop_back();
  EXPECT_FALSE(Stitch::bounded(short_bytes, 1'000'000));
  EXPECT_FALSE(Stitch::bounded(blank(0, 40), 1'000'000));
}

TEST(Stitch, JoinsAScrolledPageIntoHeaderPageAndFooterByteForByte) {
  const Page page;
  auto stitch = Stitch::bounded(page.tile(0), 100'000'000);
  ASSERT_TRUE(stitch);
  const std::uint32_t last = page.rows - page.window();
  std::vector<Step> steps;
  for (std::uint32_t offset = 37;; offset = std::min(offset + 37, last)) {
    steps.push_back(stitch->push(page.tile(offset)));
    if (offset == last) break;
  }
  EXPECT_EQ(steps.front(), Step(Grew{.shift = 37, .rows = 37}));
  EXPECT_EQ(stitch->push(page.tile(last)), Step(Same{}));
  const Finished done = std::move(*stitch).finish();
  EXPECT_EQ(done.top, page.header);
  EXPECT_EQ(done.bottom, page.footer);
  EXPECT_EQ(done.tiles, steps.size() + 1);
  EXPECT_FALSE(done.lost);
  EXPECT_FALSE(done.full);
  EXPECT_TRUE(done.image == page.whole());
}

TEST(Stitch, LeavesOutAScrollBarWhoseThumbAndArrowsStayBehindThePage) {
  for (const bool on_left : {false, true}) {
    const Page page{.width = 400, .rows = 900, .bar = 12, .bar_on_left = on_left, .track = 3};
    auto stitch = Stitch::bounded(page.tile(0), 100'000'000);
    ASSERT_TRUE(stitch);
    const std::uint32_t last = page.rows - page.window();
    for (std::uint32_t offset = 120;; offset = std::min(offset + 120, last)) {
      ASSERT_TRUE(std::holds_alternative<Grew>(stitch->push(page.tile(offset)))) << offset;
      if (offset == last) break;
    }
    EXPECT_EQ(stitch->edges(), on_left ? (Edges{12, 0}) : (Edges{0, 12}));
    const Finished done = std::move(*stitch).finish();
    EXPECT_EQ(done.image.width, page.page_width());
    EXPECT_TRUE(done.image == page.whole()) << on_left;
  }
}

/// A 200-row view of a page whose rows come from `page_row`, with no header or footer of its own.
struct EchoingPage {
  std::uint32_t rows = 0;
  std::function<std::uint32_t(std::uint32_t)> page_row;

  RgbaImage tile(std::uint32_t offset) const { return painted(offset, 200); }
  RgbaImage whole() const { return painted(0, rows); }
  RgbaImage painted(std::uint32_t offset, std::uint32_t height) const {
    RgbaImage picture = blank(100, height);
    for (std::uint32_t y = 0; y < height; ++y) paint_row(picture, y, 3, page_row(offset + y));
    return picture;
  }
};

TEST(Stitch, AFooterThatGrowsOrShrinksBetweenTilesNeitherRepeatsNorLosesRows) {
  // Five rows of the page repeat the five 150 rows above them. The step of 150 that brings them to the bottom of the
  // area finds them in place there, and takes them for a footer that the step before did not have; the next step
  // finds none again.
  const EchoingPage page{1000, [](std::uint32_t row) { return row >= 595 && row < 600 ? row - 150 : row; }};
  auto stitch = Stitch::bounded(page.tile(0), 100'000'000);
  for (const std::uint32_t offset : {125u, 250u})
    ASSERT_TRUE(std::holds_alternative<Grew>(stitch->push(page.tile(offset))));
  EXPECT_EQ(stitch->push(page.tile(400)), Step(Grew{.shift = 150, .rows = 145}));
  EXPECT_EQ(stitch->bottom(), 5u);
  EXPECT_EQ(stitch->push(page.tile(550)), Step(Grew{.shift = 150, .rows = 155}));
  EXPECT_EQ(stitch->bottom(), 0u);
  for (const std::uint32_t offset : {700u, 800u})
    ASSERT_TRUE(std::holds_alternative<Grew>(stitch->push(page.tile(offset))));
  const Finished done = std::move(*stitch).finish();
  EXPECT_TRUE(done.image == page.whole()) << done.image.height;
}

TEST(Stitch, AFooterThatGrowsByMoreThanTheStepTakesItsRowsBackFromTheBody) {
  // The page ends in rows that repeat every 3: the last step, of 3 rows, finds its last 7 rows in place.
  const EchoingPage page{600, [](std::uint32_t row) { return row >= 590 ? 590 + (row - 590) % 3 : row; }};
  auto stitch = Stitch::bounded(page.tile(0), 100'000'000);
  for (const std::uint32_t offset : {130u, 260u, 397u})
    ASSERT_TRUE(std::holds_alternative<Grew>(stitch->push(page.tile(offset))));
  EXPECT_EQ(stitch->push(page.tile(400)), Step(Grew{.shift = 3, .rows = 0}));
  EXPECT_EQ(stitch->bottom(), 7u);
  const Finished done = std::move(*stitch).finish();
  EXPECT_TRUE(done.image == page.whole()) << done.image.height;
}

TEST(Stitch, IdenticalTilesAreTheSameContent) {
  const Page page;
  auto stitch = Stitch::bounded(page.tile(0), 100'000'000);
  ASSERT_TRUE(stitch);
  EXPECT_EQ(stitch->peek(page.tile(0)), (Overlap{.shift = 0, .top = 0, .bottom = 0, .score = 1.0f}));
  EXPECT_EQ(stitch->push(page.tile(0)), Step(Same{}));
  EXPECT_EQ(stitch->tiles(), 1u);

  // A blank page has nothing to align on, but equal bytes are still the same content.
  auto plain = Stitch::bounded(blank(64, 64), 100'000'000);
  EXPECT_EQ(plain->push(blank(64, 64)), Step(Same{}));
  RgbaImage lighter = blank(64, 64);
  std::fill(lighter.bytes.begin(), lighter.bytes.end(), 100);
  EXPECT_EQ(plain->push(lighter), Step(Lost{}));
}

TEST(Stitch, StopsAtItsBudgetAndStaysFull) {
  Page page{.width = 1000, .height = 64, .header = 0, .footer = 0, .rows = 100'000};
  // 24,000,000 pixels are 24,000 body rows of 1,000 pixels.
  auto stitch = Stitch::bounded(page.tile(0), 24'000'000);
  ASSERT_TRUE(stitch);
  std::uint32_t offset = 0;
  Step step;
  do {
    offset += 40;
    step = stitch->push(page.tile(offset));
  } while (std::holds_alternative<Grew>(step));
  EXPECT_EQ(step, Step(Full{}));
  EXPECT_EQ(stitch->body_rows(), 24'000u);
  EXPECT_EQ(stitch->push(page.tile(offset + 40)), Step(Full{}));
  EXPECT_TRUE(std::move(*stitch).finish().full);
}

TEST(Stitch, ATileThatCannotBeJoinedLosesTheStitchForGood) {
  const Page page;
  auto stitch = Stitch::bounded(page.tile(0), 100'000'000);
  // Content from another page: nothing lines up.
  RgbaImage stranger = blank(page.width, page.height);
  for (std::uint32_t y = 0; y < page.height; ++y) paint_row(stranger, y, 9, y);
  EXPECT_EQ(stitch->push(stranger), Step(Lost{}));
  EXPECT_EQ(stitch->push(page.tile(30)), Step(Lost{}));
  EXPECT_FALSE(stitch->peek(page.tile(30)));
  EXPECT_EQ(stitch->locate(page.tile(30)), Placement(Unknown{}));

  auto sized = Stitch::bounded(page.tile(0), 100'000'000);
  EXPECT_EQ(sized->push(blank(page.width, page.height + 1)), Step(Lost{}));
  EXPECT_TRUE(std::move(*sized).finish().lost);
}

TEST(Stitch, ARepeatingPageHasNoClearShift) {
  // Every 24 rows the page starts again: 30 and 54 score alike, so no shift is clear.
  const Page page{.rows = 600, .period = 24};
  auto stitch = Stitch::bounded(page.tile(0), 100'000'000);
  EXPECT_FALSE(stitch->peek(page.tile(30)));
}

TEST(Stitch, OnlyScoresAtLeastEightApartAreRivals) {
  struct Case {
    std::vector<float> scores;
    std::optional<std::uint32_t> winner;
  };
  const std::vector<Case> cases = {
      {{0.0f, 0.9f, 0.0f, 0.0f, 0.0f, 0.0f, 0.89f, 0.0f, 0.0f, 0.0f}, 1},             // 5 apart
      {{0.0f, 0.9f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.85f}, std::nullopt},  // 8 apart, within 0.08
      {{0.0f, 0.9f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.8f}, 1},              // 8 apart, 0.1 behind
      {{0.5f, 0.9f, 0.9f}, 1},                                                        // the first of equals
      {{0.05f}, std::nullopt},                                                        // not clear of 0
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = clear_winner(c.scores, 10);
    EXPECT_EQ(got, c.winner ? std::optional<std::uint32_t>(*c.winner + 10) : std::nullopt) << c.scores.size();
  }
}

TEST(Stitch, KnowsWhetherATileLiesAheadOrBehind) {
  const Page page;
  auto stitch = Stitch::bounded(page.tile(0), 100'000'000);
  for (std::uint32_t offset = 50; offset <= 300; offset += 50)
    ASSERT_TRUE(std::holds_alternative<Grew>(stitch->push(page.tile(offset))));

  const Placement ahead = stitch->locate(page.tile(340));
  ASSERT_TRUE(std::holds_alternative<Ahead>(ahead));
  EXPECT_EQ(std::get<Ahead>(ahead).overlap.shift, 40u);
  EXPECT_EQ(stitch->locate(page.tile(300)), Placement(Ahead{{.shift = 0, .top = 0, .bottom = 0, .score = 1.0f}}));
  // Overlapping the last tile from above, then far above it, where only the body has it.
  EXPECT_EQ(stitch->locate(page.tile(260)), Placement(Behind{40}));
  EXPECT_EQ(stitch->locate(page.tile(100)), Placement(Behind{200}));
  RgbaImage stranger = blank(page.width, page.height);
  for (std::uint32_t y = 0; y < page.height; ++y) paint_row(stranger, y, 9, y);
  EXPECT_EQ(stitch->locate(stranger), Placement(Unknown{}));
}

TEST(Stitch, AFinishedStitchThatNeverGrewIsItsFirstTile) {
  const Page page;
  auto stitch = Stitch::bounded(page.tile(0), 100'000'000);
  stitch->push(page.tile(0));
  const Finished done = std::move(*stitch).finish();
  EXPECT_TRUE(done.image == page.tile(0));
  EXPECT_EQ(done.tiles, 1u);
  EXPECT_EQ(done.top, 0u);
  EXPECT_EQ(done.bottom, 0u);
}

TEST(Stitch, SignaturesFollowTheScalarRuleAtEveryWidth) {
  for (const std::uint32_t width : {1u, 3u, 47u, 48u, 49u, 333u, 1921u}) {
    RgbaImage picture = blank(width, 3);
    for (std::uint32_t y = 0; y < 3; ++y) paint_row(picture, y, 5, y);
    const auto sigs = Sigs::of(picture);
    ASSERT_TRUE(sigs);
    const std::uint32_t buckets = std::min(width, 48u);
    ASSERT_EQ(sigs->buckets, buckets);
    for (std::uint32_t y = 0; y < 3; ++y) {
      for (std::uint32_t k = 0; k < buckets; ++k) {
        const auto begin = static_cast<std::uint32_t>(std::uint64_t{width} * k / buckets);
        const auto end = std::max(static_cast<std::uint32_t>(std::uint64_t{width} * (k + 1) / buckets), begin + 1);
        std::uint32_t sum = 0;
        for (std::uint32_t x = begin; x < end; ++x) {
          const std::uint8_t* p = picture.bytes.data() + picture.offset(x, y);
          sum += static_cast<std::uint32_t>((static_cast<float>(p[0]) * 0.299f + static_cast<float>(p[1]) * 0.587f) +
                                            static_cast<float>(p[2]) * 0.114f);
        }
        EXPECT_EQ(sigs->cells_of(y)[k], sum / (end - begin)) << width << " " << y << " " << k;
      }
    }
  }
}

TEST(Stitch, DescribesItsSteps) {
  EXPECT_EQ(describe(Grew{.shift = 12, .rows = 7}), "Grew { shift: 12, rows: 7 }");
  EXPECT_EQ(describe(Same{}), "Same");
  EXPECT_EQ(describe(Lost{}), "Lost");
  EXPECT_EQ(describe(Full{}), "Full");
}

}  // namespace
}  // namespace velnor::shots::stitch
