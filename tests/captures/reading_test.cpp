#include "captures/reading.hpp"

#include <latch>

#include "captures/ax_join.hpp"
#include "captures/support/library.hpp"
#include "platform/linux/text_recognition.hpp"

namespace velnor::captures::capture_edit {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Library;
using testing::must;
using velnor::testing::CapturedLog;
using velnor::testing::error_of;
using velnor::testing::eventually;
using velnor::testing::parse_json;

/// A screenshot kept for editing, its frame 80 × 60.
Capture retained(Library& library) {
  library.store.set_retention([](const CaptureStore& store, std::string_view id, const annot::CaptureFiles& files) {
    return retain(store, id, *files.edit_source);
  });
  annot::CaptureFiles files = testing::bundle();
  files.url = "https://example.com/docs";
  files.edit_source = annot::EditSource{.frame_png = testing::png_of(80, 60, 30), .width = 80, .height = 60};
  return must(library.store.save_capture(files, std::nullopt));
}

ocr::TextLine line(std::string text, annot::Box box) { return {.id = "t", .text = std::move(text), .bbox = box}; }

/// Stands in for the engine where a test must hold a read while it changes the library under it: reads one line.
class HeldRecognizer final : public platform::TextRecognizer {
 public:
  Result<std::vector<platform::RecognizedLine>, platform::RecognitionError> recognize(const platform::GreyPicture&,
                                                                                      std::uint32_t) override {
    ++reads;
    if (reading) reading->count_down();
    if (release) release->wait();
    return std::vector<platform::RecognizedLine>{
        {.text = "Hello", .x = 1, .y = 2, .width = 30, .height = 12, .confidence = 0.95f}};
  }

  std::atomic<int> reads = 0;
  std::latch* reading = nullptr;
  std::latch* release = nullptr;
};

TEST(Recognition, ReadsOnceStoresTheTextAndAnswersItFromTheRecordAfterwards) {
  Library library;
  const Capture capture = retained(library);
  HeldRecognizer reader;
  const Reading reading(reader, insight::system_bridge());
  const CapturedLog log;
  const ocr::TextPass pass = must(reading.recognize(library.store, capture.id));
  EXPECT_THAT(log.text(), HasSubstr(fmt::format("capture {}: read 1 lines of text in ", capture.id)));
  EXPECT_EQ(pass.lines.at(0).text, "Hello");
  EXPECT_EQ(read_record(library.store, capture.id)->ocr, pass);
  fs::remove(must(library.store.source_frame_path(capture.id)));
  EXPECT_EQ(must(reading.recognize(library.store, capture.id)), pass) << "the stored pass, without the frame";
  EXPECT_EQ(reader.reads, 1);
}

TEST(Recognition, RefusesWhatItCantOrNeedntRead) {
  Library library;
  const Capture plain = must(library.store.save_capture(testing::bundle(), std::nullopt));
  const Capture canvas = retained(library);
  EditRecord record = *read_record(library.store, canvas.id);
  record.background = "#ffffff";
  must(write_record(library.store, canvas.id, record));
  const Capture sheet = retained(library);
  record = *read_record(library.store, sheet.id);
  record.code = code::CodeSource{};
  must(write_record(library.store, sheet.id, record));
  const Capture lost = retained(library);
  const fs::path frame = must(library.store.source_frame_path(lost.id));
  fs::remove(frame);
  const Capture fine = retained(library);

  HeldRecognizer reader;
  const Reading reading(reader, insight::system_bridge());
  const fsutil::TempDir no_language = velnor::testing::temp_dir();
  const auto missing = platform::open_text_recognizer(no_language.path());
  const Reading without_reader(*missing, insight::system_bridge());
  EXPECT_EQ(error_of(reading.recognize(library.store, "../x")), "invalid capture id: ../x");
  EXPECT_EQ(error_of(reading.recognize(library.store, plain.id)), fmt::format("capture {} is not editable", plain.id));
  EXPECT_EQ(error_of(reading.recognize(library.store, canvas.id)),
            fmt::format("capture {} is a canvas — there is nothing on it that was not drawn there", canvas.id));
  EXPECT_EQ(error_of(reading.recognize(library.store, sheet.id)),
            fmt::format("capture {} was typeset — its text is the code block, read exactly", sheet.id));
  EXPECT_THAT(error_of(reading.recognize(library.store, lost.id)),
              HasSubstr(fmt::format("reading {:?}: ", frame.string())));
  EXPECT_EQ(error_of(without_reader.recognize(library.store, fine.id)),
            "text recognition isn't available on this system");
  EXPECT_EQ(reader.reads, 0);
  EXPECT_FALSE(read_record(library.store, fine.id)->ocr);
}

TEST(Recognition, KeepsWhatOthersStoredMeanwhileAndDropsTheTextOfACaptureDeletedMeanwhile) {
  Library library;
  const Capture kept = retained(library);
  const Capture deleted = retained(library);
  for (const bool delete_it : {false, true}) {
    const Capture& capture = delete_it ? deleted : kept;
    std::latch reading_now(1);
    std::latch release(1);
    HeldRecognizer reader;
    reader.reading = &reading_now;
    reader.release = &release;
    const Reading reading(reader, insight::system_bridge());
    std::jthread worker([&] {
      const auto answer = reading.recognize(library.store, capture.id);
      EXPECT_EQ(error_of(answer), delete_it ? fmt::format("no such capture: {}", capture.id) : "(succeeded)");
    });
    reading_now.wait();
    if (delete_it) {
      must(library.store.delete_capture(capture.id));
    } else {
      EditRecord record = *read_record(library.store, capture.id);
      record.ax = ax::UiPass{.engine = "test", .windows = {}};
      must(write_record(library.store, capture.id, record));
    }
    release.count_down();
    worker.join();
    if (delete_it) {
      EXPECT_FALSE(fs::exists(must(library.store.edit_record_path(capture.id)))) << "no record written again";
    } else {
      const auto record = read_record(library.store, capture.id);
      EXPECT_TRUE(record->ocr && record->ax);
    }
  }
}

TEST(ReadingThread, ReadsThenDescribesEachCaptureInTurnAndSaysWhyNoneWasDescribed) {
  Library library;
  library.store.set_describing(true);
  const std::vector<Capture> captures{retained(library), retained(library), retained(library)};
  const CapturedLog log;
  const auto recognizer = platform::open_text_recognizer();
  {
    Reading reading(*recognizer, insight::system_bridge());
    for (const Capture& capture : captures) reading.recognize_later(library.store, capture.id);
    ASSERT_TRUE(eventually([&] { return log.text().find(captures[2].id + ": not described") != std::string::npos; }));
  }
  std::vector<std::size_t> order;
  const std::string text = log.text();
  for (const Capture& capture : captures) {
    order.push_back(text.find(fmt::format("capture {}: read 0 lines of text in ", capture.id)));
    order.push_back(text.find(
        fmt::format("capture {}: not described: the on-device model is unavailable (NoFramework)", capture.id)));
  }
  EXPECT_TRUE(std::ranges::is_sorted(order)) << text;
  EXPECT_EQ(std::ranges::count(order, std::string::npos), 0) << text;
}

TEST(Describing, NotesFollowTheirStackingAndHiddenTextStaysOut) {
  const json::Value scene = parse_json(R"({"shapes": [
      {"id": "a", "fields": {"type": "text", "z": 3, "geometry": {"text": " third "}}},
      {"id": "b", "fields": {"type": "text", "z": 1, "geometry": {"text": "first"}}},
      {"id": "c", "fields": {"type": "text", "deleted": true, "z": 0, "geometry": {"text": "gone"}}},
      {"id": "d", "fields": {"type": "rect", "z": 0, "geometry": {"text": "a box"}}},
      {"id": "e", "fields": {"type": "text", "z": 0, "geometry": {"text": "   "}}},
      {"id": "f", "fields": {"type": "text", "z": 1.0, "geometry": {"text": "second"}}},
      {"id": "g", "fields": {"type": "text", "z": "high", "geometry": {"text": "zero"}}}]})");
  EXPECT_THAT(notes_in(scene), ElementsAre("zero", "first", "second", "third"));
  EXPECT_TRUE(notes_in(parse_json(R"({"shapes": {}})")).empty());

  EditRecord record{.frame = {.file = "x.png", .width = 100, .height = 100}};
  record.ocr = ocr::TextPass{
      .engine = "test",
      .lines = {line("secret", {10, 10, 20, 10}), line("left", {0, 50, 40, 10}), line("right", {60, 50, 40, 10})}};
  record.mosaics = {{5, 5, 30, 20}};
  EXPECT_THAT(visible_text(record), ElementsAre("left", "right")) << "the mosaic hides one line";
  record.crop = Rect{0, 0, 0.5, 1};
  EXPECT_THAT(visible_text(record), ElementsAre("left")) << "the crop shows the left half";
  record.crop = Rect{0.5, 0, 0, 1};
  EXPECT_TRUE(visible_text(record).empty()) << "a crop without width shows no text";
}

/// A pass that ends when the test says so, or never.
class HeldPass final : public annot::AxJob {
 public:
  std::optional<ax::UiPass> wait(std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, stop, [this] { return pass_.has_value(); });
    return pass_;
  }
  void end(ax::UiPass pass) {
    const std::lock_guard lock(mutex_);
    pass_ = std::move(pass);
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<ax::UiPass> pass_;
};

TEST(WindowJoin, AddsTheWindowsOnceThePassEndsButNotToADeletedCapture) {
  Library library;
  const Capture kept = retained(library);
  const Capture deleted = retained(library);
  const Capture unkept = retained(library);
  fs::remove(must(library.store.edit_record_path(unkept.id)));
  const CapturedLog log;
  const auto first = std::make_shared<HeldPass>();
  const auto second = std::make_shared<HeldPass>();
  const auto third = std::make_shared<HeldPass>();
  const auto never = std::make_shared<HeldPass>();
  {
    AxJoin join;
    join.queue(library.store, kept.id, first);
    join.queue(library.store, deleted.id, second);
    join.queue(library.store, unkept.id, third);
    join.queue(library.store, kept.id, never);
    first->end({.engine = "test", .windows = {ax::UiWindow{}, ax::UiWindow{}}});
    ASSERT_TRUE(eventually([&] { return log.text().find("recorded 2 window(s)") != std::string::npos; }));
    EXPECT_THAT(log.text(), HasSubstr(fmt::format("capture {}: recorded 2 window(s)", kept.id)));
    EXPECT_EQ(read_record(library.store, kept.id)->ax->windows.size(), 2U);
    must(library.store.delete_capture(deleted.id));
    second->end({.engine = "test", .windows = {}});
    ASSERT_TRUE(eventually([&] { return log.text().find("windows not recorded") != std::string::npos; }));
    EXPECT_THAT(log.text(), HasSubstr(fmt::format("capture {}: windows not recorded: no such capture: {}", deleted.id,
                                                  deleted.id)));
    // A capture that keeps no record has nowhere to keep its windows, and the log doesn't pretend otherwise.
    third->end({.engine = "test", .windows = {ax::UiWindow{}}});
    ASSERT_TRUE(eventually([&] { return log.text().find(unkept.id + ": windows not recorded") != std::string::npos; }));
    EXPECT_THAT(log.text(),
                HasSubstr(fmt::format("capture {0}: windows not recorded: capture {0} is not editable", unkept.id)));
    EXPECT_THAT(log.text(), ::testing::Not(HasSubstr(fmt::format("capture {}: recorded", unkept.id))));
    // Ending the join now stops the wait for a pass that never ends.
  }
  EXPECT_FALSE(fs::exists(must(library.store.edit_record_path(deleted.id))));
}

TEST(Retention, ANewScreenshotIsReadOnceAndACodeSheetNever) {
  Library library;
  const auto recognizer = platform::open_text_recognizer();
  const CapturedLog log;
  Capture shot;
  Capture sheet;
  {
    Reading reading(*recognizer, insight::system_bridge());
    AxJoin join;
    library.store.set_retention(retention(reading, join));
    annot::CaptureFiles files = testing::bundle();
    files.edit_source = annot::EditSource{.frame_png = testing::png_of(80, 60, 30), .width = 80, .height = 60};
    // The sheet first: once the screenshot after it is read, the sheet would have been too.
    files.edit_source->code = code::CodeSource{};
    sheet = must(library.store.save_capture(files, std::nullopt));
    files.edit_source->code.reset();
    const auto pass = std::make_shared<HeldPass>();
    files.ax = pass;
    shot = must(library.store.save_capture(files, std::nullopt));
    pass->end({.engine = "test", .windows = {ax::UiWindow{}}});
    ASSERT_TRUE(eventually([&] {
      const std::string text = log.text();
      return text.find("read 0 lines") != std::string::npos && text.find("recorded 1 window(s)") != std::string::npos;
    }));
  }
  const std::string text = log.text();
  const std::string read = fmt::format("capture {}: read 0 lines of text", shot.id);
  EXPECT_EQ(text.find(read), text.rfind(read)) << text;
  EXPECT_THAT(text, HasSubstr(fmt::format("capture {}: recorded 1 window(s)", shot.id)));
  EXPECT_THAT(text, ::testing::Not(HasSubstr(fmt::format("capture {}: ", sheet.id))));
  EXPECT_TRUE(read_record(library.store, sheet.id)) << "the sheet is kept for editing all the same";
}

}  // namespace
}  // namespace velnor::captures::capture_edit
