#include "shots/code_capture.hpp"

#include "base/base64.hpp"
#include "base/time_text.hpp"
#include "captures/capture_edit.hpp"
#include "captures/support/library.hpp"

namespace velnor::shots {
namespace {

using captures::testing::png_of;
using velnor::testing::error_of;
using velnor::testing::must;

TEST(CodeSheet, OnlyAPngDataUrlWithStrictBase64Passes) {
  const std::string png = png_of(4, 2, 90);
  const std::string encoded = base64::encode(png);
  constexpr std::string_view kRefused = "the code sheet did not arrive as a PNG data URL";
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"data:image/png;base64," + encoded, png},
      {"data:image/png;base64,", ""},
      {"data:image/jpeg;base64," + encoded, std::nullopt},
      {"DATA:image/png;base64," + encoded, std::nullopt},
      {"data:image/png;base64", std::nullopt},
      {"data:image/png;base64,iVBORw0KGgo", std::nullopt},
      {"data:image/png;base64,QQ=", std::nullopt},
      {"data:image/png;base64,QR==", std::nullopt},
      {"data:image/png;base64,QQ==\n", std::nullopt},
  };
  for (const auto& [url, bytes] : cases) {
    const auto decoded = code::sheet_png(url);
    if (bytes) {
      EXPECT_EQ(decoded, *bytes) << url.substr(0, 40);
    } else {
      EXPECT_EQ(error_of(decoded), kRefused) << url;
    }
  }
}

TEST(CodeSheet, IsStoredAsItCameWithItsSourceAndTheSelectionsContext) {
  captures::testing::Library library;
  library.store.set_retention([](const captures::CaptureStore& store, std::string_view id, const auto& files) {
    return captures::capture_edit::retain(store, id, *files.edit_source);
  });
  const std::string sheet = png_of(30, 12, 40);
  const captures::code::CodeSource source{.text = "fn main() {}", .lang = "rust", .theme = "dark", .frame = "mac"};
  const crop::CodeSelection selection{.text = "fn main() {}",
                                      .document_url = "https://ada@example.org/src/main.rs?plain=1#L1",
                                      .window_title = "main.rs",
                                      .app = "Browser"};
  const WallTime now = *parse_rfc3339("2026-12-29T04:05:06.25Z");

  const captures::Capture taken = must(code::take(library.store, "window:7", source, sheet, selection, 2, now));
  EXPECT_EQ(library.read(taken.path), sheet) << "not encoded again";
  const json::Value sidecar = library.read_json(fs::path(taken.dir) / (taken.id + ".annot.json"));
  EXPECT_EQ(sidecar["code"], velnor::testing::parse_json(R"({"text": "fn main() {}", "lang": "rust", "theme": "dark",
                                                             "filename": "", "frame": "mac", "origin": "selection"})"));
  EXPECT_EQ(sidecar["frame"],
            velnor::testing::parse_json(R"({"size_px": [30, 12], "scale": 2.0, "origin": "top-left"})"));
  EXPECT_EQ(sidecar["context"]["captured_at"], json::Value("2026-12-29T04:05:06.25Z"));
  EXPECT_EQ(sidecar["context"]["app"], json::Value("Browser"));
  EXPECT_EQ(sidecar["context"]["window_title"], json::Value("main.rs"));
  EXPECT_EQ(sidecar["context"]["url"], json::Value("example.org/src/main.rs"));
  EXPECT_EQ(sidecar["annotations"], json::Value(json::Array{}));

  const auto record = captures::capture_edit::read_record(library.store, taken.id);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->code, source);
  EXPECT_EQ(record->source_id, "window:7");
  EXPECT_EQ(must(fsutil::read_file(must(library.store.source_frame_path(taken.id)))), sheet);

  const captures::Capture bare = must(code::take(library.store, "display:1", source, sheet, std::nullopt, 1, now));
  const json::Value context = library.read_json(fs::path(bare.dir) / (bare.id + ".annot.json"))["context"];
  EXPECT_TRUE(context["app"].is_null() && context["window_title"].is_null() && context["url"].is_null());

  EXPECT_EQ(error_of(code::take(library.store, "display:1", source, "", selection, 1, now)),
            "the rendered code sheet is not a readable PNG");
  EXPECT_EQ(error_of(code::take(library.store, "display:1", source, sheet.substr(0, 40), selection, 1, now)),
            "the rendered code sheet is not a readable PNG");
  EXPECT_EQ(must(library.store.list_captures()).size(), 2u);
}

}  // namespace
}  // namespace velnor::shots
