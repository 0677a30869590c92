#include "captures/ids.hpp"

#include "base/time_text.hpp"
#include "support/testing.hpp"

namespace velnor::captures {
namespace {

TEST(Ids, SafeSegmentsAreLettersDigitsDotsDashesAndUnderscores) {
  for (const std::string_view safe : {"capture-20260704-171050-121-glomun", "a.b_c-D9", "x"}) {
    EXPECT_TRUE(is_safe_segment(safe)) << safe;
  }
  for (const std::string_view unsafe : {"", ".", "..", "a..b", "a b", "a/b", "é", "a\\b", "a\nb"}) {
    EXPECT_FALSE(is_safe_segment(unsafe)) << unsafe;
  }
}

TEST(Ids, TrailingShortIdIsRecognisedByItsShape) {
  const std::vector<std::pair<std::string_view, std::optional<std::string>>> cases = {
      {"capture-20260704-171050-121-glomun", "glomun"},
      {"capture-20260704-171050-121-zzzzzz", std::nullopt},
      {"capture-20260704-171050-121-glomi", std::nullopt},
      {"capture-20260302-090307-005-bikol", "bikol"},
      {"recording-20260302-090307-bikol.mp4", std::nullopt},
      {"shalomrk", std::nullopt},
      {"trazyrk", "trazyrk"},
      {"glomun", "glomun"},
      {"", std::nullopt},
  };
  for (const auto& [name, word] : cases) EXPECT_EQ(trailing_short_id(name), word) << name;
}

TEST(Ids, GeneratedWordsHaveTheirShapeAndAvoidTheBlockLists) {
  for (int i = 0; i < 20'000; ++i) {
    const std::string word = capture_short_id();
    ASSERT_EQ(trailing_short_id(word), word);
    ASSERT_NE(word, "dragon");
    const std::string five = short_id();
    ASSERT_EQ(trailing_short_id(five), five);
    ASSERT_NE(five, "radar");
  }
  const std::string poll = poll_session_id();
  EXPECT_EQ(poll[5], '-');
  EXPECT_TRUE(trailing_short_id(poll));
}

TEST(Ids, SlugsAreZeroPadded) {
  const WallTime time = *parse_rfc3339("2026-03-02T09:03:07.005Z");
  EXPECT_EQ(timestamp_slug_ms(time), "20260302-090307-005");
  EXPECT_EQ(timestamp_slug(time), "20260302-090307");
}

}  // namespace
}  // namespace velnor::captures
