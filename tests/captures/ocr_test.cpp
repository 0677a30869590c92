#include "captures/ocr.hpp"

#include <limits>

#include "image/png.hpp"
#include "support/testing.hpp"

namespace velnor::captures::ocr {
namespace {

using velnor::testing::must;

platform::RecognizedLine line(std::string text, float confidence, std::int64_t x = 0, std::int64_t y = 0) {
  return {.text = std::move(text), .x = x, .y = y, .width = 50, .height = 10, .confidence = confidence};
}

Found found(std::string text, std::int64_t x, std::int64_t y, std::int64_t height) {
  return {.text = std::move(text), .x = x, .y = y, .width = 40, .height = height, .confidence = 0.9f};
}

std::vector<std::string> texts(const TextPass& pass) {
  std::vector<std::string> out;
  for (const auto& l : pass.lines) out.push_back(l.text);
  return out;
}

TEST(Ocr, KeepsOnlyLinesThatTheEngineIsSureOf) {
  const auto kept = keep_readable({line("low", 0.29f), line("sure", 0.3f), line("|", 0.85f), line("1", 0.9f),
                                   line("ab", 0.85f), line("   ", 1.0f), line("é", 0.89f), line("  ok ", 0.95f)});
  std::vector<std::string> got;
  for (const auto& f : kept) got.push_back(f.text);
  EXPECT_EQ(got, (std::vector<std::string>{"sure", "1", "ab", "  ok "}));
}

TEST(Ocr, OrdersRowsTopDownAndLinesLeftToRight) {
  struct Case {
    std::vector<Found> found;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      // Read right to left by the engine; a lower line further left still comes after the row above.
      {{found("c", 200, 0, 10), found("b", 100, 1, 10), found("a", 0, 2, 10), found("d", -50, 30, 10)},
       {"a", "b", "c", "d"}},
      // Overlapping by exactly half of the smaller height: two rows. One pixel more: one row.
      {{found("right", 100, 0, 10), found("left", 0, 5, 10)}, {"right", "left"}},
      {{found("right", 100, 0, 10), found("left", 0, 4, 10)}, {"left", "right"}},
      // A line without height never joins a row.
      {{found("b", 100, 0, 10), found("a", 0, 2, 0)}, {"b", "a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(in_reading_order(c.found)), c.order);

  const TextPass pass = in_reading_order({found("x", 0, 0, 10), found("y", 0, 20, 10)});
  EXPECT_EQ(pass.engine, "apple-vision");
  EXPECT_EQ(pass.lines[0].id, "t1");
  EXPECT_EQ(pass.lines[1].id, "t2");
  EXPECT_EQ(pass.lines[1].bbox, (std::array<std::int64_t, 4>{0, 20, 40, 10}));
}

TEST(Ocr, WritesConfidencesToTwoDecimalsAndClippedOnlyWhenTrue) {
  Found sure = found("Hi", 1, 2, 10);
  sure.confidence = 0.876f;
  TextPass pass = in_reading_order({sure});
  EXPECT_EQ(json::write(pass), R"({"engine":"apple-vision","lines":[{"id":"t1","text":"Hi","bbox":[1,2,40,10],)"
                               R"("confidence":0.88}]})");
  pass.lines[0].clipped = true;
  EXPECT_THAT(json::write(pass), ::testing::HasSubstr(R"("confidence":0.88,"clipped":true)"));
}

TEST(Ocr, KeepsLinesAtLeastHalfInsideACropRebasedToIt) {
  const TextLine half{.id = "t3", .text = "a", .bbox = {90, 10, 20, 10}, .confidence = 0.9};
  const auto kept = in_crop(half, {100, 0, 100, 100});
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->bbox, (std::array<std::int64_t, 4>{0, 10, 10, 10}));
  EXPECT_TRUE(kept->clipped);
  EXPECT_EQ(kept->id, "t3");

  const TextLine most_outside{.id = "t1", .text = "a", .bbox = {49, 0, 100, 10}, .confidence = 0.9};
  EXPECT_FALSE(in_crop(most_outside, {100, 0, 100, 100}));  // 49 of 100 columns inside
  EXPECT_FALSE(in_crop(TextLine{.bbox = {120, 10, 0, 10}}, {100, 0, 100, 100}));

  const TextLine whole{.id = "t2", .text = "b", .bbox = {120, 20, 10, 10}, .confidence = 0.9};
  EXPECT_FALSE(in_crop(whole, {100, 0, 100, 100})->clipped);
  const TextPass pass{.engine = "apple-vision", .lines = {most_outside, whole}};
  EXPECT_EQ(pass_in_crop(pass, {100, 0, 100, 100})->lines.size(), 1u);
  EXPECT_FALSE(pass_in_crop(pass, {500, 500, 10, 10}));
}

TEST(Ocr, LeavesOutLinesThatARegionOverlaps) {
  const TextLine a{.id = "t1", .bbox = {0, 0, 10, 10}};
  const TextLine b{.id = "t2", .bbox = {20, 0, 10, 10}};
  const TextLine empty{.id = "t3", .bbox = {5, 5, 0, 0}};
  const TextPass pass{.engine = "apple-vision", .lines = {a, b, empty}};

  const std::vector<Region> touching = {{10, 0, 10, 10}};  // shares an edge with both
  EXPECT_EQ(pass_outside(pass, touching)->lines.size(), 3u);
  const std::vector<Region> over_a = {{5, 5, 2, 2}, {0, 0, 0, 50}};
  const auto kept = pass_outside(pass, over_a);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->lines[0].id, "t2");
  EXPECT_EQ(kept->lines[1].id, "t3");
  const std::vector<Region> everything = {{-100, -100, 1000, 1000}};
  EXPECT_FALSE(pass_outside(TextPass{.engine = "x", .lines = {a}}, everything));

  const TextPass none{.engine = "apple-vision"};
  EXPECT_EQ(pass_outside(none, {}), none);
}

TEST(Ocr, BoxesAtTheEdgesOf64BitsFromAStoredRecordAreMeasuredWithoutOverflow) {
  constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max() - 5;
  const TextLine far_and_huge{.id = "t1", .bbox = {kFar, kFar, kFar, kFar}};
  const TextLine huge{.id = "t2", .bbox = {0, 0, kFar, kFar}};
  EXPECT_FALSE(in_crop(far_and_huge, {0, 0, 100, 100}));
  EXPECT_FALSE(in_crop(huge, {0, 0, 100, 100}));  // a sliver of it inside
  const TextLine tall{.id = "t3", .bbox = {10, 10, 20, kFar}};
  EXPECT_FALSE(in_crop(tall, {0, 0, 100, 100}));

  const TextPass pass{.engine = "apple-vision", .lines = {far_and_huge, huge}};
  const std::vector<Region> far_region = {{kFar, kFar, kFar, kFar}};
  const auto kept = pass_outside(pass, far_region);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->lines.size(), 1u);
  EXPECT_EQ(kept->lines[0].id, "t2");
}

/// Answers with lines of the test's own; only the header check and the error mapping run before it.
struct CannedRecognizer final : platform::TextRecognizer {
  Result<std::vector<platform::RecognizedLine>, platform::RecognitionError> answer;
  int calls = 0;
  Result<std::vector<platform::RecognizedLine>, platform::RecognitionError> recognize(const platform::GreyPicture&,
                                                                                      std::uint32_t) override {
    ++calls;
    return answer;
  }
};

TEST(Ocr, ReportsWhyNothingWasRead) {
  CannedRecognizer engine;
  const auto short_input = read(std::string(23, 'x'), engine);
  ASSERT_FALSE(short_input);
  EXPECT_EQ(short_input.error().text(), "reading the text failed: the frame's PNG header could not be read");
  EXPECT_EQ(engine.calls, 0);

  const image::RgbaImage picture{4, 4, image::Bytes(64, 255)};
  const std::string png = must(image::encode_png_with(picture, image::PngCompression::fastest));
  engine.answer = std::unexpected(platform::RecognitionError{platform::RecognitionError::Kind::unavailable, "none"});
  const auto unavailable = read(png, engine);
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(unavailable.error().text(), "text recognition isn't available on this system");
  engine.answer = std::unexpected(platform::RecognitionError{platform::RecognitionError::Kind::failed, "boom"});
  EXPECT_EQ(read(png, engine).error().text(), "reading the text failed: boom");
  engine.answer = std::vector<platform::RecognizedLine>{};
  const auto nothing = read(png, engine);
  ASSERT_TRUE(nothing);
  EXPECT_EQ(*nothing, (TextPass{.engine = "apple-vision"}));
}

}  // namespace
}  // namespace velnor::captures::ocr
