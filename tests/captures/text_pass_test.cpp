#include "captures/text_pass.hpp"

#include "support/testing.hpp"

namespace velnor::captures::ocr {
namespace {

using velnor::testing::error_of;
using velnor::testing::must;

TEST(TextPass, ReadsLinesInBothFormsWithClippedLeftOff) {
  const TextPass pass = must(json::read<TextPass>(
      R"({"engine": "tesseract", "lines": [{"id": "l1", "text": "Hi", "bbox": [1, 2, 3, 4], "confidence": 0.9},
                                          ["l2", "Yo", [5, 6, 7, 8], 1, true]], "other": 1})"));
  EXPECT_EQ(pass.lines.size(), 2U);
  EXPECT_FALSE(pass.lines[0].clipped);
  EXPECT_TRUE(pass.lines[1].clipped);
  EXPECT_EQ(pass.lines[1].bbox, (std::array<std::int64_t, 4>{5, 6, 7, 8}));
}

TEST(TextPass, RefusesWhatBreaksTheRules) {
  const std::string line = R"("id": "l", "text": "t", "confidence": 1)";
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {R"({"engine": "x"})", "missing field `lines`"},
      {R"({"engine": "x", "engine": "y", "lines": []})", "duplicate field `engine`"},
      {R"({"engine": "x", "lines": [{"id": "l", "text": "t", "bbox": [1, 2, 3, 4]}]})", "missing field `confidence`"},
      {R"({"engine": "x", "lines": [{)" + line + R"(, "bbox": [1, 2, 3]}]})", ""},
      {R"({"engine": "x", "lines": [{)" + line + R"(, "bbox": [1, 2, 3, 4.5]}]})", ""},
      {R"({"engine": "x", "lines": [{)" + line + R"(, "bbox": [1, 2, 3, 4], "clipped": null}]})", "invalid type"},
      {R"({"engine": "x", "lines": [["l", "t", [1, 2, 3, 4]]]})", ""},
      {R"({"engine": "x", "lines": [["l", "t", [1, 2, 3, 4], 1, false, 6]]})", ""},
      {R"(["x"])", ""},
  };
  for (const auto& [text, error] : cases) {
    const auto read = json::read<TextPass>(text);
    EXPECT_FALSE(read) << text;
    EXPECT_THAT(error_of(read), ::testing::HasSubstr(error)) << text;
  }
}

TEST(TextPass, ACropKeepsLinesHalfInsideAndMosaicsDropWhatTheyOverlap) {
  const auto line = [](Box box) { return TextLine{.id = "t1", .text = "x", .bbox = box}; };
  const image::PixelRect crop{10, 10, 100, 100};
  const struct {
    Box box;
    std::optional<Box> shown;
    bool clipped;
  } cases[] = {
      {{20, 20, 10, 10}, Box{10, 10, 10, 10}, false},
      {{0, 20, 20, 10}, Box{0, 10, 10, 10}, true},  // half inside
      {{0, 20, 19, 10}, std::nullopt, false},       // 9 of 19 columns
      {{20, 20, 0, 10}, std::nullopt, false},       // no area
  };
  for (const auto& [box, shown, clipped] : cases) {
    const auto kept = in_crop(line(box), crop);
    EXPECT_EQ(kept.has_value(), shown.has_value()) << box[0] << "," << box[2];
    if (kept && shown) {
      EXPECT_EQ(kept->bbox, *shown);
      EXPECT_EQ(kept->clipped, clipped);
    }
  }
  EXPECT_FALSE(pass_in_crop({.engine = "e", .lines = {line({0, 0, 5, 5})}}, crop));

  const TextPass pass{.engine = "e", .lines = {line({0, 0, 10, 10}), line({20, 0, 10, 10}), line({40, 0, 0, 10})}};
  EXPECT_EQ(pass_outside(pass, {}), pass);
  EXPECT_EQ(pass_outside({.engine = "e", .lines = {}}, {}), (TextPass{.engine = "e", .lines = {}}));
  const Box touching{10, 0, 10, 10};
  EXPECT_EQ(pass_outside(pass, std::span(&touching, 1)), pass) << "touching edges don't overlap";
  const std::vector<Box> regions{{5, 5, 20, 1}, {0, 0, 0, 0}};
  const auto left = pass_outside(pass, regions);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->lines.size(), 1U);
  EXPECT_EQ(left->lines[0].bbox, (Box{40, 0, 0, 10})) << "a line without area is kept";
  const Box all{-100, -100, 1000, 1000};
  EXPECT_FALSE(pass_outside({.engine = "e", .lines = {line({0, 0, 10, 10})}}, std::span(&all, 1)));
}

}  // namespace
}  // namespace velnor::captures::ocr
