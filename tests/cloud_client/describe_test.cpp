#include "cloud_client/describe.hpp"

#include "base/text.hpp"
#include "support/testing.hpp"

namespace velnor::cloud_client {
namespace {

TEST(Describe, TheContentTypeGoesByWhatFollowsTheLastDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/Shot.PNG", "image/png"},       {"a.png.mov", "video/quicktime"},         {"pdf", "application/pdf"},
      {"a.", "application/octet-stream"}, {"/a.png/b", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(content_type_for(name), type) << name;
}

TEST(Describe, SizesStepUpToTerabytes) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},       {1023, "1023 B"},        {1024, "1.0 KB"},
      {1536, "1.5 KB"}, {100 << 20, "100.0 MB"}, {5ULL << 50, "5120.0 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(human_size(bytes), text);
}

TEST(Describe, AnErrorBodyGivesItsMessageOrItsStart) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"error":{"message":"over quota"}})", "over quota"},
      {R"( {"error":{"message":""}} )", R"({"error":{"message":""}})"},
      {R"({"error":"nope"})", R"({"error":"nope"})"},
      {text::encode(std::u32string(300, U'é')), text::encode(std::u32string(200, U'é'))},
      {"bad \xff", "bad \uFFFD"},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(describe_error_body(body), expected);
}

}  // namespace
}  // namespace velnor::cloud_client
