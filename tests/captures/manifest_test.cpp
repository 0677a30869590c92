#include "captures/manifest.hpp"

#include "support/testing.hpp"

namespace velnor::captures {
namespace {

using testing::error_of;
using testing::must;

TEST(Manifest, OnlyTheSchemaIsRequired) {
  const Manifest manifest = must(parse_manifest(R"({"schema": "velnor/capture@1"})"));
  EXPECT_EQ(manifest, Manifest{});
  EXPECT_EQ(must(parse_manifest(R"({"schema": "other", "x": {"y": [1, {"z": 2}]}, "archived": null})")).schema,
            "other");
}

TEST(Manifest, ReadsNestedRecordsInBothForms) {
  const Manifest manifest = must(parse_manifest(
      R"({"schema": "s", "captured_by": {"kind": {"agent": null}, "name": "Claude", "extra": 1},
          "guessed": ["apple", "Settings", "The settings page."], "canvas": true})"));
  EXPECT_EQ(manifest.captured_by, (CapturedBy{CapturerKind::agent, "Claude"}));
  EXPECT_EQ(manifest.guessed, (Insight{"apple", "Settings", "The settings page."}));
  EXPECT_TRUE(manifest.canvas);
}

TEST(Manifest, RefusesWhatBreaksTheRules) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"{}", "missing field `schema`"},
      {R"({"schema": "s", "title": "a", "title": "b"})", "duplicate field `title`"},
      {R"({"schema": "s", "title": null})", "invalid type"},
      {R"({"schema": "s", "title": 3})", "invalid type"},
      {R"({"schema": "s", "canvas": "true"})", "invalid type"},
      {R"({"schema": "s", "captured_by": {"kind": "agent"}})", "missing field `name`"},
      {R"({"schema": "s", "captured_by": {"kind": "human", "name": "x"}})", "unknown variant"},
      {R"({"schema": "s", "guessed": {"engine": "x", "headline": "h"}})", "missing field `summary`"},
      {R"({"schema": "s"} {"schema": "s"})", ""},
  };
  for (const auto& [text, error] : cases) {
    const auto read = parse_manifest(text);
    EXPECT_FALSE(read) << text;
    EXPECT_THAT(error_of(read), ::testing::HasSubstr(error)) << text;
  }
}

TEST(Manifest, IsWrittenPrettyWithOnlyTheKeysThatHaveValues) {
  const auto folder = testing::temp_dir();
  const Manifest manifest{.title = "Plan", .created = "2026-08-02T14:31:08Z", .app_version = "1.0", .app = "Safari"};
  must(write_manifest(folder.path(), manifest));
  EXPECT_EQ(must(fsutil::read_file(folder.path() / "manifest.json")),
            "{\n  \"schema\": \"velnor/capture@1\",\n  \"title\": \"Plan\",\n  \"created\": \"2026-08-02T14:31:08Z\",\n"
            "  \"app_version\": \"1.0\",\n  \"app\": \"Safari\"\n}");
  EXPECT_EQ(read_manifest(folder.path()), manifest);
  EXPECT_FALSE(read_manifest(folder.path() / "missing"));
}

}  // namespace
}  // namespace velnor::captures
