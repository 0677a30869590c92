#include "captures/member_scan.hpp"

#include "support/testing.hpp"

namespace velnor::captures {
namespace {

TEST(MemberScan, FindsAMemberInTheHeadOfALongText) {
  const std::vector<std::pair<std::string_view, std::optional<std::string_view>>> cases = {
      {R"({"media": {"type": "video"}, "tracks": [1, 2)", R"({"type": "video"})"},
      {R"( { "a" : "x}\"{", "b": [{"}": 1}], "media" : 3.5 , "c")", "3.5"},
      {R"({"media": "a \"quoted\" text"})", R"("a \"quoted\" text")"},
      {R"({"other": 1})", std::nullopt},
      {R"({"media": {"type": "vid)", std::nullopt},
      {R"({"media": 12)", std::nullopt},
      {R"({"media"})", std::nullopt},
      {R"(["media", 1])", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, member] : cases) {
    const auto range = locate_member(text, "media");
    ASSERT_EQ(range.has_value(), member.has_value()) << text;
    if (range) EXPECT_EQ(text.substr(range->first, range->second - range->first), *member) << text;
  }
}

}  // namespace
}  // namespace velnor::captures
