#include "captures/capture_edit.hpp"

#include "base/base64.hpp"
#include "support/library.hpp"

namespace velnor::captures::capture_edit {
namespace {

using testing::Library;
using testing::must;
using velnor::testing::CapturedLog;

constexpr std::string_view kId = "20260801-120000-skarun";

void put(const Library& library, std::string_view name, std::string_view text) {
  must(fsutil::write_atomic(library.root() / CaptureStore::kSources / name, text));
}

std::string record_name() { return fmt::format("{}.edit.json", kId); }

constexpr std::string_view kFrame =
    R"("frame": {"file": "x.png", "width": 10, "height": 8, "scale": 2, "kind": "window"})";

TEST(EditRecord, ReadsWithDefaultsAndRefusesWhatIsMalformed) {
  const Library library;
  EXPECT_FALSE(read_record(library.store, kId));  // no file: none, and nothing said

  put(library, record_name(), fmt::format(R"({{"schema": "velnor/captureedit@1", {}}})", kFrame));
  const auto plain = read_record(library.store, kId);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->frame, (FrameRef{.file = "x.png", .width = 10, .height = 8, .scale = 2, .kind = "window"}));
  EXPECT_TRUE(plain->mosaics.empty());
  EXPECT_FALSE(plain->source_id);
  EXPECT_FALSE(plain->crop || plain->cursor || plain->code || plain->is_canvas());

  // Keys of a newer host are skipped, a null source is none, and the order of keys does not matter.
  put(library, record_name(),
      fmt::format(R"({{{}, "later": {{"x": [1]}}, "sourceId": null, "ax": null, "schema": "velnor/captureedit@1"}})",
                  kFrame));
  const auto later = read_record(library.store, kId);
  ASSERT_TRUE(later);
  EXPECT_FALSE(later->source_id || later->ax);

  struct Case {
    std::string text;
    std::string logged;
  };
  std::vector<Case> refused = {
      {fmt::format(R"({{"schema": "velnor/captureedit@2", {}}})", kFrame),
       fmt::format(R"(capture {}: edit record has unknown schema "velnor/captureedit@2")", kId)},
      {R"({"schema": "velnor/captureedit@1"})", "unreadable edit record"},
      {fmt::format(R"({{{}}})", kFrame), "unreadable edit record"},
      {fmt::format(R"({{"schema": "velnor/captureedit@1", {}, "cursor": {{"cursor": "c1"}}}})", kFrame),
       "unreadable edit record"},
      {fmt::format(R"({{"schema": "velnor/captureedit@1", {}, "ax": {{"engine": "x"}}}})", kFrame),
       "unreadable edit record"},
      {fmt::format(R"({{"schema": "velnor/captureedit@1", {}, "crop": null, "crop": null}})", kFrame),
       "unreadable edit record"},
      {fmt::format(R"({{"schema": "velnor/captureedit@1", {}, "ax": {{"engine": "x", "windows": null}}}})", kFrame),
       "unreadable edit record"},
      {fmt::format(R"({{"schema": "velnor/captureedit@1", {}, "mosaics": [[1, 2, 3]]}})", kFrame),
       "unreadable edit record"},
      {"not json", "unreadable edit record"},
  };
  for (const std::string_view file : {"../../../elsewhere.png", "/etc/passwd", "sub/x.png", "..", "."}) {
    refused.push_back(
        {fmt::format(
             R"({{"schema": "velnor/captureedit@1", "frame": {{"file": "{}", "width": 1, "height": 1, "scale": 1, "kind": "display"}}}})",
             file),
         "edit record names a frame outside the library"});
  }
  for (const Case& c : refused) {
    const CapturedLog log;
    put(library, record_name(), c.text);
    EXPECT_FALSE(read_record(library.store, kId)) << c.text;
    EXPECT_THAT(log.text(), ::testing::HasSubstr(c.logged)) << c.text;
  }
}

TEST(EditRecord, WritesEveryKeyAndReadsBackTheSame) {
  const Library library;
  EditRecord record{
      .frame = {.file = fmt::format("{}.png", kId), .width = 1000, .height = 600},
      .source_id = "display:1",
      .origin = Rect{0.1, 0.2, 0.5, 0.5},
      .crop = Rect{0.1, 0.2, 0.5, 0.5},
      .scene = velnor::testing::parse_json(R"({"shapes": []})"),
      .cursor = cursor::CursorMark{.at = {12.5, 40}, .cursor = "c0ffee"},
      .ax = ax::UiPass{.engine = "atspi",
                       .windows = {{.id = "window:3", .app = "Files", .root = {.id = "", .role = "AXWindow"}}}},
      .mosaics = {{1, 2, 3, 4}},
      .code = code::CodeSource{.text = "int x;", .lang = "cpp", .theme = "dark"}};
  must(write_record(library.store, kId, record));
  const std::string text = library.read(library.root() / CaptureStore::kSources / record_name());
  // Pretty, with every key written, absent ones as null.
  EXPECT_THAT(text, ::testing::HasSubstr("\n  \"schema\": \"velnor/captureedit@1\",\n  \"frame\""));
  for (const std::string_view key : {"\"originScene\": null", "\"ocr\": null", "\"background\": null",
                                     "\"annotationsOff\": false", "\"sourceId\": \"display:1\""}) {
    EXPECT_THAT(text, ::testing::HasSubstr(key));
  }
  const auto back = read_record(library.store, kId);
  ASSERT_TRUE(back);
  EXPECT_EQ(json::write(*back), json::write(record));
}

TEST(EditRecord, UnsafeIdsReachNoFile) {
  const Library library;
  const EditRecord record{.frame = {.file = "x.png", .width = 1, .height = 1}};
  for (const std::string_view id : {"../../x", "..", ".sources", "a/b", ""}) {
    const auto written = write_record(library.store, id, record);
    ASSERT_FALSE(written) << id;
    EXPECT_EQ(written.error().message(), fmt::format("invalid capture id: {}", id));
    EXPECT_FALSE(save_draft(library.store, id, {})) << id;
    EXPECT_FALSE(read_record(library.store, id));
    EXPECT_FALSE(read_draft(library.store, id));
    discard_draft(library.store, id);
  }
  EXPECT_FALSE(fs::exists(library.data.path() / "x.draft.json"));
  EXPECT_FALSE(fs::exists(library.data.path() / "x.edit.json"));
}

TEST(Draft, ParksWhatTheEditorNeedsAndIsDiscardedQuietly) {
  const Library library;
  const auto submission = must(json::read<EditSubmission>(
      R"({"crop": [0.25, 0.25, 0.5, 0.5], "scene": {"shapes": [1]}, "ink": "data:image/png;base64,AAAA",
          "annotationsOff": true, "cursor": {"at": [3, 4], "off": true}, "background": "#fff", "sheet": "x"})"));
  must(save_draft(library.store, kId, submission));
  const fs::path path = library.root() / CaptureStore::kSources / fmt::format("{}.draft.json", kId);
  const json::Value stored = library.read_json(path);
  EXPECT_EQ(stored, velnor::testing::parse_json(fmt::format(
                        R"({{"crop": {{"x": 0.25, "y": 0.25, "width": 0.5, "height": 0.5}}, "scene": {{"shapes": [1]}},
                            "annotationsOff": true,
                            "cursor": {{"at": [3.0, 4.0], "off": true, "texture": "captured", "size": 1.0, "opacity": 1.0}},
                            "background": "#fff", "savedAt": {}}})",
                        json::write(stored["savedAt"]))));
  EXPECT_TRUE(parse_rfc3339(read_draft(library.store, kId)->saved_at));

  discard_draft(library.store, kId);
  EXPECT_FALSE(fs::exists(path));
  discard_draft(library.store, kId);  // again: nothing to delete, nothing said

  put(library, fmt::format("{}.draft.json", kId), "{}");
  const auto empty = read_draft(library.store, kId);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->crop || empty->scene || empty->cursor || empty->background);
  EXPECT_EQ(empty->saved_at, "");

  const CapturedLog log;
  for (const std::string_view bad : {R"({"crop": 5})", R"({"crop": {"x": 0, "y": 0, "width": 1}})",
                                     R"({"annotationsOff": null})", R"({"savedAt": "a", "savedAt": "b"})", R"({} x)"}) {
    put(library, fmt::format("{}.draft.json", kId), bad);
    EXPECT_FALSE(read_draft(library.store, kId)) << bad;
  }
  EXPECT_THAT(log.text(), ::testing::HasSubstr(fmt::format("capture {}: unreadable draft:", kId)));
}

TEST(EditSubmission, ReadsLeniently) {
  EXPECT_TRUE(json::read<EditSubmission>("{}"));
  EXPECT_TRUE(json::read<EditSubmission>(R"({"crop": null, "cursor": null, "code": null})"));
  EXPECT_FALSE(json::read<EditSubmission>(R"({"annotations": null})"));
  EXPECT_FALSE(json::read<EditSubmission>("[null,null,null,[],[],false,null,null,null,null,null]"));
  EXPECT_TRUE(json::read<EditSubmission>("[null,null,null,[],[],false,null,null,null,null]"));
}

TEST(EditFiles, StampsAndRasters) {
  const Library library;
  EXPECT_EQ(written_at(library.root() / "missing.png"), 0u);
  const fs::path wide = library.root() / "wide.png";
  must(fsutil::write_atomic(wide, testing::png_of(1000, 600, 90)));
  EXPECT_GT(written_at(wide), 1'700'000'000'000u);

  const auto raster = luma_raster(wide);
  ASSERT_TRUE(raster);
  EXPECT_EQ((std::array{raster->width, raster->height}), (std::array<std::uint32_t, 2>{334, 200}));
  EXPECT_EQ(must(base64::decode(raster->luma)).size(), 334u * 200);

  const fs::path modest = library.root() / "modest.png";
  must(fsutil::write_atomic(modest, testing::png_of(600, 400, 90)));
  EXPECT_EQ(luma_raster(modest)->width, 600u);
  must(fsutil::write_atomic(modest, "not a png"));
  EXPECT_FALSE(luma_raster(modest));
}

}  // namespace
}  // namespace velnor::captures::capture_edit

namespace velnor::captures::capture_edit {
namespace {

TEST(Retention, ASavedCaptureKeepsItsSourceAndFirstRecord) {
  Library library;
  library.store.set_retention([](const CaptureStore& store, std::string_view id, const annot::CaptureFiles& files) {
    return retain(store, id, *files.edit_source);
  });
  annot::CaptureFiles files = testing::bundle();
  const std::string frame = testing::png_of(80, 60, 30);
  files.edit_source = annot::EditSource{.frame_png = frame,
                                        .width = 80,
                                        .height = 60,
                                        .scale = 2,
                                        .window = true,
                                        .source_id = "window:7",
                                        .area = Rect{0.1, 0.1, 0.5, 0.5},
                                        .scene = velnor::testing::parse_json(R"({"shapes": []})"),
                                        .cursor = cursor::CursorMark{.at = {4, 5}},
                                        .mosaics = {{1, 2, 3, 4}}};
  const Capture capture = must(library.store.save_capture(files, std::nullopt));
  EXPECT_EQ(library.read(must(library.store.source_frame_path(capture.id))), frame);
  const auto record = read_record(library.store, capture.id);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->frame,
            (FrameRef{.file = capture.id + ".png", .width = 80, .height = 60, .scale = 2, .kind = "window"}));
  EXPECT_EQ(record->source_id, "window:7");
  EXPECT_EQ(record->crop, record->origin);
  EXPECT_EQ(record->crop, (Rect{0.1, 0.1, 0.5, 0.5}));
  EXPECT_EQ(record->scene, record->origin_scene);
  EXPECT_EQ(record->cursor->at, (std::array<double, 2>{4, 5}));
  EXPECT_EQ(record->mosaics.size(), 1u);
  EXPECT_FALSE(record->ocr || record->ax || record->background || record->annotations_off);
}

}  // namespace
}  // namespace velnor::captures::capture_edit
