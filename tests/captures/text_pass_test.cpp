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

}  // namespace
}  // namespace velnor::captures::ocr
