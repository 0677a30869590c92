#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "base/base64.hpp"
#include "captures/canvas.hpp"
#include "captures/capture_edit.hpp"
#include "hub/settings/settings.hpp"
#include "hub/support/test_hub.hpp"
#include "support/library.hpp"
#include "support/manual_clock.hpp"

namespace velnor::captures::capture_edit {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Library;
using testing::must;
using velnor::testing::CapturedLog;
using velnor::testing::parse_json;

/// Every pixel tells where it is.
image::RgbaImage gradient(std::uint32_t width, std::uint32_t height) {
  image::RgbaImage picture{width, height, image::Bytes(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = picture.offset(x, y);
      picture.bytes[at] = x % 256;
      picture.bytes[at + 1] = y % 256;
      picture.bytes[at + 2] = (x / 256) * 64 + (y / 256);
      picture.bytes[at + 3] = 255;
    }
  }
  return picture;
}

image::RgbaImage crop_of(const image::RgbaImage& picture, image::PixelRect area) {
  image::RgbaImage part{area.width, area.height, {}};
  for (std::uint32_t y = 0; y < area.height; ++y) {
    const auto row = picture.bytes.begin() + static_cast<std::ptrdiff_t>(picture.offset(area.x, area.y + y));
    part.bytes.insert(part.bytes.end(), row, row + area.width * 4);
  }
  return part;
}

std::string data_url(std::string_view png) { return "data:image/png;base64," + base64::encode(png); }

/// A scene document with one live image and one deleted shape.
json::Value scene_with_image(std::string_view png) {
  return parse_json(fmt::format(
      R"({{"shapes": [{{"id": "a:1", "fields": {{"type": "image", "geometry": {{"x": 1, "src": "{}"}}}}}},
                      {{"id": "a:2", "fields": {{"type": "rect", "geometry": {{}}, "deleted": true}}}}]}})",
      data_url(png)));
}

class Editing : public ::testing::Test {
 protected:
  Editing() {
    library.store.set_retention([](const CaptureStore& store, std::string_view id, const annot::CaptureFiles& files) {
      return retain(store, id, *files.edit_source);
    });
  }

  /// A saved screenshot of a display, kept for editing.
  Capture shot(const image::RgbaImage& frame, annot::EditSource source = {}) {
    annot::CaptureFiles files = testing::bundle();
    files.sidecar.context.app = files.app;
    source.frame_png = must(image::encode_png_with(frame, image::PngCompression::fast));
    source.width = frame.width;
    source.height = frame.height;
    if (source.source_id.empty()) source.source_id = "display:1";
    files.edit_source = std::move(source);
    return must(library.store.save_capture(files, std::nullopt));
  }

  EditRecord record_of(const Capture& capture) { return read_record(library.store, capture.id).value(); }
  std::optional<CaptureEdit> opened(std::string_view id) { return must(open(hub.settings(), library.store, id)); }
  image::RgbaImage published(const Capture& capture) {
    return image::decode_rgba_png(library.read(capture.path)).value();
  }
  json::Value sidecar_of(const Capture& capture) {
    return library.read_json(fs::path(capture.dir) / fmt::format("{}.annot.json", capture.id));
  }

  velnor::testing::ManualClock clock;
  velnor::testing::TestHub hub{clock};
  Library library;
};

TEST_F(Editing, OpensWhatTheRecordKeepsWithAParkedDraftWinning) {
  must(hub.settings().set_saved_areas("display:1",
                                      {{"s1", "Top", "#f00", {0, 0, 1, 0.5}}, {"s2", "", "#0f0", {0, 0.5, 1, 0.5}}}));
  const std::string stamp = testing::png_of(4, 4, 9);
  const Capture capture = shot(gradient(1000, 600), {.area = Rect{0.1, 0.1, 0.8, 0.8},
                                                     .scene = scene_with_image(stamp),
                                                     .cursor = cursor::CursorMark{.at = {10, 20}}});
  // The record keeps the picture in a file of its own, and opening brings it back inline.
  const EditRecord record = record_of(capture);
  const std::string src = *record.scene.value()["shapes"][0]["fields"]["geometry"]["src"].get_if<std::string>();
  EXPECT_TRUE(src.starts_with("asset:")) << src;
  EXPECT_TRUE(fs::is_regular_file(library.store.source_assets_dir() / (src.substr(6) + ".png")));

  EditRecord with_pass = record;
  with_pass.ax = ax::UiPass{
      .windows = {{.id = "w", .app = "Web", .root = {.id = "n", .role = "AXWebArea", .bbox = {0, 0, 500, 300}}}}};
  must(write_record(library.store, capture.id, with_pass));

  const auto edit = opened(capture.id).value();
  EXPECT_EQ(edit.source_path, (library.root() / ".sources" / (capture.id + ".png")).string());
  EXPECT_GT(edit.source_version, 0u);
  EXPECT_EQ((std::array{edit.width, edit.height}), (std::array<std::uint32_t, 2>{1000, 600}));
  EXPECT_EQ(edit.crop, (Rect{0.1, 0.1, 0.8, 0.8}));
  EXPECT_EQ(edit.scene.value()["shapes"][0]["fields"]["geometry"]["src"], json::Value(data_url(stamp)));
  EXPECT_EQ(edit.origin_shapes, 1u);
  EXPECT_TRUE(edit.origin_scene);
  EXPECT_FALSE(edit.draft || edit.unsaved);
  std::vector<std::string> ids;
  for (const auto& region : edit.regions) ids.push_back(region.id);
  EXPECT_THAT(ids, ElementsAre("original", "saved:s1", "saved:s2", "element:w:n"));
  EXPECT_EQ(edit.regions[2].app, "Saved area");
  ASSERT_TRUE(edit.raster);
  EXPECT_EQ((std::array{edit.raster->width, edit.raster->height}), (std::array<std::uint32_t, 2>{334, 200}));
  const std::string text = json::write(edit);
  EXPECT_TRUE(text.starts_with(R"({"sourcePath":)")) << text.substr(0, 40);
  EXPECT_TRUE(text.ends_with(R"("background":null,"unsaved":false})"));

  // A draft's crop wins even when it is none, and its pointer style replaces the record's.
  const auto submission = must(json::read<EditSubmission>(R"({"crop": null, "cursor": {"at": [0, 0], "size": 2}})"));
  must(save_draft(library.store, capture.id, submission));
  const auto resumed = opened(capture.id).value();
  EXPECT_TRUE(resumed.draft);
  EXPECT_EQ(resumed.crop, std::nullopt);
  EXPECT_EQ(resumed.cursor->style.size, 2);
  EXPECT_EQ(resumed.scene, std::nullopt);
}

TEST_F(Editing, SomeCapturesCannotBeOpened) {
  EXPECT_EQ(open(hub.settings(), library.store, "20260801-120000-nowhere").error().message(),
            "no such capture: 20260801-120000-nowhere");

  // No pointer was recorded: a draft can't add one. A scene with nothing live left is no original scene.
  json::Value gone = parse_json(R"({"shapes": [{"id": "a:1", "fields": {"type": "rect", "deleted": true}}]})");
  const Capture bare = shot(gradient(40, 30), {.scene = gone});
  must(save_draft(library.store, bare.id, must(json::read<EditSubmission>(R"({"cursor": {"at": [1, 1]}})"))));
  const auto edit = opened(bare.id).value();
  EXPECT_EQ(edit.cursor, std::nullopt);
  EXPECT_EQ(edit.origin_scene, std::nullopt);
  EXPECT_EQ(edit.origin_shapes, 0u);
  EXPECT_EQ(edit.regions.size(), 0u);

  const CapturedLog log;
  fs::remove(must(library.store.source_frame_path(bare.id)));
  EXPECT_EQ(opened(bare.id), std::nullopt);
  EXPECT_THAT(log.text(), HasSubstr(fmt::format("capture {}: edit record points at a frame that is gone", bare.id)));
}

TEST_F(Editing, ACommitPublishesTheCropOfTheCleanFrame) {
  const image::RgbaImage frame = gradient(1000, 800);
  const Capture capture = shot(frame, {.cursor = cursor::CursorMark{.at = {300, 300}, .cursor = "c1"}});
  must(save_draft(library.store, capture.id, {}));
  // Recognition lands while the edit is rendered: the commit keeps what it wrote.
  EditRecord stale = record_of(capture);
  EditRecord recognised = stale;
  recognised.ocr = ocr::TextPass{.engine = "tesseract",
                                 .lines = {{.id = "t1", .text = "hi", .bbox = {1, 2, 3, 4}},
                                           {.id = "t2", .text = "in", .bbox = {300, 300, 40, 10}}}};
  recognised.ax = ax::UiPass{.engine = "atspi",
                             .windows = {{.id = "w",
                                          .app = "A",
                                          .bbox = {0, 0, 1000, 800},
                                          .root = {.id = "n", .role = "AXButton", .bbox = {300, 300, 40, 10}}}}};
  must(write_record(library.store, capture.id, recognised));
  fs::last_write_time(capture.path, fs::last_write_time(capture.path) - std::chrono::hours(1));
  const std::int64_t revision = must(library.store.capture(capture.id)).revision;

  const auto submission = must(json::read<EditSubmission>(
      R"({"crop": {"x": 0.25, "y": 0.25, "width": 0.5, "height": 0.5}, "scene": {"shapes": []},
          "annotations": [{"type": "text", "id": "t", "order": 1, "bbox": [300, 250, 20, 10], "content": "note"}],
          "cursor": {"at": [0, 0], "off": false, "size": 2}})"));
  must(commit(library.store, capture.id, stale, submission));

  const image::RgbaImage clean =
      image::decode_rgba_png(library.read(fs::path(capture.dir) / "base" / fmt::format("{}.png", capture.id))).value();
  EXPECT_EQ(clean, crop_of(frame, {250, 200, 500, 400}));
  EXPECT_EQ(published(capture).width, 500u);
  const json::Value sidecar = sidecar_of(capture);
  EXPECT_EQ(sidecar["context"]["crop_origin_px"], parse_json("[250, 200]"));
  EXPECT_EQ(sidecar["frame"]["size_px"], parse_json("[500, 400]"));
  EXPECT_EQ(sidecar["context"]["app"], json::Value("Safari"));
  EXPECT_EQ(sidecar["text"]["lines"],
            parse_json(R"([{"id": "t2", "text": "in", "bbox": [50, 100, 40, 10], "confidence": 0.0}])"));
  EXPECT_EQ(sidecar["ui"]["windows"][0]["root"]["bbox"], parse_json("[50, 100, 40, 10]"));
  EXPECT_EQ(sidecar["ui"]["windows"][0]["bbox"], parse_json("[-250, -200, 1000, 800]"));
  ASSERT_EQ(sidecar["annotations"].get_if<json::Array>()->size(), 2u);
  EXPECT_EQ(sidecar["annotations"][1],
            parse_json(R"({"type": "cursor", "id": "a2", "at": [50, 100], "cursor": "c1"})"));
  EXPECT_FALSE(fs::exists(must(library.store.draft_path(capture.id))));
  EXPECT_NE(must(library.store.capture(capture.id)).revision, revision);

  const EditRecord after = record_of(capture);
  EXPECT_EQ(after.crop, (Rect{0.25, 0.25, 0.5, 0.5}));
  EXPECT_EQ(after.cursor->style.size, 2);
  EXPECT_EQ(after.cursor->at, (std::array<double, 2>{300, 300}));
  EXPECT_EQ(after.ocr, recognised.ocr);
  EXPECT_EQ(after.ax, recognised.ax);
  EXPECT_EQ(after.scene, parse_json(R"({"shapes": []})"));

  // A crop that keeps no column is no crop; a pointer outside the crop has no annotation.
  must(save(library.store, capture.id,
            must(json::read<EditSubmission>(R"({"crop": {"x": 0.3, "y": 0, "width": 0.0004, "height": 1}})"))));
  EXPECT_EQ(published(capture), frame);
  must(save(library.store, capture.id, must(json::read<EditSubmission>(R"({"crop": [0.5, 0, 0.5, 1]})"))));
  EXPECT_EQ(sidecar_of(capture)["annotations"], parse_json("[]"));
}

TEST_F(Editing, MosaicsAreBakedIntoWhatIsPublished) {
  const image::RgbaImage frame = gradient(1000, 500);
  const Capture capture = shot(frame);
  // A display capture 1000 pixels wide has one pixel a logical unit.
  must(save(library.store, capture.id, must(json::read<EditSubmission>(R"({"mosaics": [
      {"id": "m", "quad": [[100, 100], [200, 100], [200, 200], [100, 200]], "cell": 20}]})"))));
  const image::RgbaImage after = published(capture);
  const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    return std::vector(after.bytes.begin() + static_cast<std::ptrdiff_t>(after.offset(x, y)),
                       after.bytes.begin() + static_cast<std::ptrdiff_t>(after.offset(x, y) + 4));
  };
  EXPECT_EQ(pixel(100, 100), pixel(119, 119));
  EXPECT_NE(pixel(100, 100), pixel(120, 100));
  EXPECT_EQ(pixel(99, 99), std::vector<std::uint8_t>({99, 99, 0, 255}));
  EXPECT_EQ(record_of(capture).mosaics, (std::vector<std::array<std::int64_t, 4>>{{100, 100, 100, 100}}));
  // The next commit starts from the clean frame again.
  must(save(library.store, capture.id, {}));
  EXPECT_EQ(published(capture), frame);
  EXPECT_TRUE(record_of(capture).mosaics.empty());

  // A window's units are its points shown 1.28 times larger, whatever its width: 2.56 pixels at scale 2.
  const Capture window = shot(frame, {.scale = 2, .window = true});
  must(save(library.store, window.id, must(json::read<EditSubmission>(R"({
      "mosaics": [{"id": "m", "quad": [[10, 10], [20, 10], [20, 20], [10, 20]], "cell": 5}],
      "annotations": [{"type": "text", "id": "t", "order": 1, "bbox": [100, 100, 10, 10], "content": "note"}]})"))));
  EXPECT_EQ(record_of(window).mosaics, (std::vector<std::array<std::int64_t, 4>>{{25, 25, 27, 27}}));
  EXPECT_EQ(sidecar_of(window)["annotations"][0]["bbox"], parse_json("[256, 256, 26, 26]"));
}

TEST_F(Editing, APointerWithoutARecordedMarkMovesWithTheCrop) {
  const Capture capture = shot(gradient(400, 300));
  const fs::path sidecar = fs::path(capture.dir) / fmt::format("{}.annot.json", capture.id);
  must(fsutil::write_atomic(sidecar,
                            R"({"context": {"captured_at": "2026-01-02T03:04:05Z", "crop_origin_px": [100, 100]},
      "annotations": [{"type": "text", "id": "t"}, {"type": "cursor", "id": "p", "at": [40, 30], "name": "Arrow"}]})"));
  must(save(library.store, capture.id, must(json::read<EditSubmission>(R"({"crop": [0.3, 0.3666666, 0.5, 0.5]})"))));
  const json::Value written = sidecar_of(capture);
  EXPECT_EQ(written["context"]["captured_at"], json::Value("2026-01-02T03:04:05Z"));
  EXPECT_EQ(written["annotations"], parse_json(R"([{"type": "cursor", "id": "p", "at": [20, 20], "name": "Arrow"}])"));

  // A position that isn't two integers, or an unknown old corner, can't be carried.
  for (const char* old : {R"("crop_origin_px": [100.5, 100]}, "annotations": [{"type": "cursor", "at": [40, 30]}])",
                          R"("x": 1}, "annotations": [{"type": "cursor", "at": [40, 30]}])",
                          R"("crop_origin_px": [0, 0]}, "annotations": [{"type": "cursor", "at": [1e300, 30]}])"}) {
    must(fsutil::write_atomic(sidecar, fmt::format(R"({{"context": {{{}}})", old)));
    must(save(library.store, capture.id, {}));
    EXPECT_EQ(sidecar_of(capture)["annotations"], parse_json("[]")) << old;
  }
}

TEST_F(Editing, ACodeSheetTypesetAgainReplacesTheRetainedFrame) {
  const Capture capture = shot(gradient(640, 200), {.code = code::CodeSource{.text = "a", .lang = "c"}});
  const std::string sheet = testing::png_of(800, 300, 7);
  const CapturedLog log;
  must(save(library.store, capture.id,
            must(json::read<EditSubmission>(fmt::format(
                R"({{"code": {{"text": "b", "lang": "c", "theme": "dark"}}, "sheet": "{}"}})", data_url(sheet))))));
  EXPECT_THAT(log.text(), HasSubstr(fmt::format("capture {}: re-typeset at 800x300 (was 640x200)", capture.id)));
  EXPECT_EQ(library.read(must(library.store.source_frame_path(capture.id))), sheet);
  EditRecord record = record_of(capture);
  EXPECT_EQ((std::array{record.frame.width, record.frame.height}), (std::array<std::uint32_t, 2>{800, 300}));
  EXPECT_EQ(record.code->text, "b");
  EXPECT_EQ(published(capture).width, 800u);

  must(save(library.store, capture.id,
            must(json::read<EditSubmission>(R"({"code": {"text": "c", "lang": "c", "theme": "dark"}})"))));
  EXPECT_THAT(log.text(),
              HasSubstr(fmt::format("capture {}: a code edit arrived with no sheet; kept as it was", capture.id)));
  EXPECT_EQ(record_of(capture).code->text, "b");

  const auto refused =
      save(library.store, capture.id,
           must(json::read<EditSubmission>(
               R"({"code": {"text": "d", "lang": "c", "theme": "dark"}, "sheet": "data:image/png;base64,AAAA"})")));
  EXPECT_EQ(refused.error().message(), "the re-rendered code sheet is not a readable PNG");
  EXPECT_EQ(library.read(must(library.store.source_frame_path(capture.id))), sheet);
}

// A directory stands where the file goes, so that writing it fails.
void block(const fs::path& file) {
  fs::remove(file);
  must(fsutil::ensure_dir(file / "in-the-way"));
}

TEST_F(Editing, ASheetThatCantReplaceTheRetainedFrameIsNotPublished) {
  const Capture capture = shot(gradient(640, 200), {.code = code::CodeSource{.text = "a", .lang = "c"}});
  const std::string before = library.read(capture.path);
  const fs::path frame = must(library.store.source_frame_path(capture.id));
  block(frame);
  const auto refused = save(library.store, capture.id,
                            must(json::read<EditSubmission>(fmt::format(
                                R"({{"code": {{"text": "b", "lang": "c", "theme": "dark"}}, "sheet": "{}"}})",
                                data_url(testing::png_of(800, 300, 7))))));
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().text(), HasSubstr(fmt::format("writing {:?}", frame.string())));
  EXPECT_EQ(library.read(capture.path), before) << "the capture, its record and its retained frame still agree";
  EXPECT_EQ(record_of(capture).code->text, "a");
}

TEST_F(Editing, FailuresSayWhatWasBeingRead) {
  EXPECT_EQ(save(library.store, "20260801-120000-nowhere", {}).error().text(),
            "capture 20260801-120000-nowhere is not editable");
  EXPECT_EQ(save(library.store, "../x", {}).error().text(), "invalid capture id: ../x");

  const Capture capture = shot(gradient(20, 10));
  const fs::path frame = must(library.store.source_frame_path(capture.id));
  must(fsutil::write_atomic(frame, "not a png"));
  EXPECT_EQ(save(library.store, capture.id, {}).error().text(),
            fmt::format("reading the frame behind {}: the retained frame at {:?} could not be decoded", capture.id,
                        frame.string()));
  fs::remove(frame);
  EXPECT_THAT(save(library.store, capture.id, {}).error().text(),
              HasSubstr(fmt::format("reading the frame behind {}: reading {:?}", capture.id, frame.string())));
}

TEST_F(Editing, ACanvasBecomesACaptureAtItsFirstSave) {
  canvas::PendingCanvas pending;
  const canvas::Canvas sheet =
      pending.begin(library.store, {.source = "display:1", .width_points = 30, .height_points = 20, .scale = 2});
  must(hub.settings().set_saved_areas("display:1", {{"s1", "Top", "#f00", {0, 0, 1, 0.5}}}));
  const CaptureEdit edit = open_canvas(hub.settings(), library.store, sheet);
  EXPECT_TRUE(edit.unsaved);
  EXPECT_EQ(edit.source_path, "");
  EXPECT_EQ(edit.background, "#ffffff");
  EXPECT_EQ(edit.raster, std::nullopt);
  EXPECT_EQ(edit.regions.size(), 1u);

  must(commit(library.store, sheet.id, sheet.record(), must(json::read<EditSubmission>(R"({"background": "#fff"})")),
              FirstSave{sheet.created, "  Plan "}));
  const Capture capture = must(library.store.capture(sheet.id));
  EXPECT_EQ(capture.title, "Plan");
  const image::RgbaImage white = published(capture);
  EXPECT_EQ((std::array{white.width, white.height}), (std::array<std::uint32_t, 2>{60, 40}));
  EXPECT_TRUE(std::ranges::all_of(white.bytes, [](std::uint8_t byte) { return byte == 255; }));
  EXPECT_EQ(record_of(capture).background, "#fff");
  EXPECT_EQ(sidecar_of(capture)["context"]["captured_at"],
            json::Value(to_rfc3339(WallTime(std::chrono::floor<std::chrono::milliseconds>(sheet.created)))));

  // Saved again: an ordinary capture whose sheet is made afresh, of a colour that doesn't read: white.
  const auto reopened = opened(sheet.id).value();
  EXPECT_EQ(reopened.source_path, "");
  EXPECT_EQ(reopened.background, "#fff");
  must(save(library.store, sheet.id, must(json::read<EditSubmission>(R"({"background": "#12345"})"))));
  EXPECT_EQ(published(capture), white);
  EXPECT_EQ(commit(library.store, sheet.id, sheet.record(), {}, FirstSave{sheet.created, ""}).error().message(),
            fmt::format("capture {} already exists", sheet.id));
}

TEST_F(Editing, ACanvasWhoseFirstSaveFailsCanBeSavedAgain) {
  canvas::PendingCanvas pending;
  const canvas::Canvas sheet =
      pending.begin(library.store, {.source = "display:1", .width_points = 30, .height_points = 20, .scale = 2});
  const fs::path record = must(library.store.edit_record_path(sheet.id));
  block(record);
  EXPECT_FALSE(commit(library.store, sheet.id, sheet.record(), {}, FirstSave{sheet.created, "Plan"}));
  EXPECT_FALSE(library.store.capture(sheet.id)) << "no capture without its record";
  EXPECT_THAT(must(library.store.list_captures()), ::testing::IsEmpty());

  fs::remove_all(record);
  must(commit(library.store, sheet.id, sheet.record(), {}, FirstSave{sheet.created, "Plan"}));
  EXPECT_EQ(must(library.store.capture(sheet.id)).title, "Plan");
  EXPECT_EQ(record_of(must(library.store.capture(sheet.id))).background, sheet.background);
}

}  // namespace
}  // namespace velnor::captures::capture_edit

namespace velnor::captures::capture_edit {
namespace {

/// The capture as it stands agrees with itself: picture, clean base and sidecar of one and the same commit.
void expect_whole(const CaptureStore& store, const Capture& capture) {
  const auto picture = image::decode_rgba_png(must(fsutil::read_file(capture.path)));
  ASSERT_TRUE(picture);
  const auto base = image::decode_rgba_png(
      must(fsutil::read_file(fs::path(capture.dir) / "base" / fmt::format("{}.png", capture.id))));
  ASSERT_TRUE(base);
  EXPECT_EQ(*base, *picture);
  const json::Value sidecar =
      parse_json(must(fsutil::read_file(fs::path(capture.dir) / fmt::format("{}.annot.json", capture.id))));
  EXPECT_EQ(sidecar["frame"]["size_px"], parse_json(fmt::format("[{}, {}]", picture->width, picture->height)));
  EXPECT_TRUE(read_record(store, capture.id));
  EXPECT_TRUE(must(store.capture(capture.id)).title.empty());
}

TEST_F(Editing, AKilledCommitLeavesTheOldCaptureOrTheNewOneWhole) {
  const Capture capture = shot(gradient(300, 200));
  const std::array submissions{must(json::read<EditSubmission>(R"({"crop": [0, 0, 0.5, 1]})")),
                               must(json::read<EditSubmission>(R"({"crop": [0, 0, 1, 0.5]})"))};
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(progress[0]);
      for (std::size_t n = 0;; ++n) {
        if (!save(library.store, capture.id, submissions[n % 2])) ::_exit(1);
        if (::write(progress[1], "x", 1) != 1) ::_exit(1);
      }
    }
    ::close(progress[1]);
    // Two commits show how long one takes; the kill then lands at some moment of a later one.
    char byte = 0;
    const auto first = std::chrono::steady_clock::now();
    ASSERT_EQ(::read(progress[0], &byte, 1), 1);
    ASSERT_EQ(::read(progress[0], &byte, 1), 1);
    const auto one_commit = std::chrono::steady_clock::now() - first;
    std::this_thread::sleep_for(std::uniform_real_distribution<double>(0, 1)(random) * one_commit);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(progress[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed a commit";

    const CaptureStore reopened = must(CaptureStore::open(library.data.path(), "1.2.3"));
    expect_whole(reopened, capture);
    EXPECT_TRUE(fs::is_empty(library.root() / CaptureStore::kPending));
  }
}

}  // namespace
}  // namespace velnor::captures::capture_edit
