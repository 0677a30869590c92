// Reading text that the test draws itself, with the real engine, so that every line and box is known.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "captures/ocr.hpp"
#include "captures/support/text_sheet.hpp"
#include "image/png.hpp"
#include "platform/linux/text_recognition.hpp"
#include "support/testing.hpp"

namespace velnor::captures::ocr {
namespace {

using velnor::testing::must;

using Sheet = velnor::testing::TextSheet;

TextPass read_all(std::string_view png, platform::TextRecognizer& recognizer) {
  auto pass = read(png, recognizer);
  if (!pass) {
    ADD_FAILURE() << pass.error().text();
    return {};
  }
  return *std::move(pass);
}

std::string label(const char* word, int n) { return fmt::format("{} {:04}", word, n); }

TEST(OcrEngine, ReadsTwoColumnsRowByRowWithTheirBoxes) {
  Sheet sheet{.width = 900, .height = 400};
  for (int row = 0; row < 6; ++row) {
    sheet.lines.push_back({label("Line", row), {40, 30 + row * 50}});
    sheet.lines.push_back({label("Item", row), {500, 30 + row * 50}});
  }
  const auto [png, drawn] = sheet.render_png();
  const auto recognizer = platform::open_text_recognizer();
  const TextPass pass = read_all(png, *recognizer);

  ASSERT_EQ(pass.lines.size(), drawn.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const TextLine& got = pass.lines[i];
    EXPECT_EQ(got.id, "t" + std::to_string(i + 1));
    EXPECT_EQ(got.text, drawn[i].text);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got.bbox[k], drawn[i].box[k], 2) << got.text << " " << k;
    EXPECT_GT(got.confidence, 0.5);
  }
}

TEST(OcrEngine, ReadsAPictureTallerThanTheEngineTakesWhole) {
  Sheet sheet{.width = 1000, .height = 20'000};
  // Every 500 rows, and one line across the rows that two bands share.
  for (int n = 0; n < 40; ++n) sheet.lines.push_back({label("Row", n), {60, 40 + n * 500}});
  sheet.lines.push_back({label("Edge", 1), {400, 16'190}});
  sheet.lines.push_back({label("Row", 99), {60, 19'950}});
  const auto [png, drawn] = sheet.render_png();
  const auto recognizer = platform::open_text_recognizer();
  const TextPass pass = read_all(png, *recognizer);

  std::multiset<std::string> seen;
  for (const auto& line : pass.lines) seen.insert(line.text);
  for (const auto& line : drawn) EXPECT_EQ(seen.count(line.text), 1u) << line.text;
  EXPECT_EQ(pass.lines.back().text, "Row 0099");
}

TEST(OcrEngine, BandsCoverThePictureOnceWithinTheEnginesLimit) {
  struct Case {
    std::uint32_t height, longest, readers;
    std::size_t bands;
  };
  for (const auto& c : std::vector<Case>{{100, 16383, 4, 1},
                                         {299, 16383, 4, 1},
                                         {300, 16383, 4, 2},
                                         {1080, 16383, 4, 4},
                                         {1080, 16383, 7, 7},
                                         {1080, 16383, 1, 1},
                                         {20'000, 16383, 1, 2},
                                         {100'000, 16383, 4, 7}}) {
    const auto bands = platform::text_bands(c.height, c.longest, c.readers);
    ASSERT_EQ(bands.size(), c.bands) << c.height << " " << c.readers;
    EXPECT_EQ(bands.front().own_begin, 0u);
    EXPECT_EQ(bands.back().own_end, c.height);
    EXPECT_EQ(bands.back().end, c.height);
    for (std::size_t i = 0; i < bands.size(); ++i) {
      EXPECT_LE(bands[i].end - bands[i].start, c.longest);
      EXPECT_LE(bands[i].start, bands[i].own_begin);
      EXPECT_LE(bands[i].own_end, bands[i].end);
      if (i > 0) EXPECT_EQ(bands[i].own_begin, bands[i - 1].own_end);
    }
  }
}

/// The text readers that this process has started and that have not ended.
std::vector<pid_t> readers() {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const auto stat = fsutil::read_file(entry.path() / "stat");
    if (!stat) continue;
    // "pid (name) state parent ...": the name may hold spaces, never a closing bracket and a space.
    const auto name_end = stat->rfind(") ");
    if (name_end == std::string::npos) continue;
    const auto name_begin = stat->find('(');
    const std::string name = stat->substr(name_begin + 1, name_end - name_begin - 1);
    pid_t parent = 0;
    if (std::sscanf(stat->c_str() + name_end + 2, "%*c %d", &parent) != 1 || parent != ::getpid()) continue;
    if (std::string_view(platform::kTextReaderProgram).starts_with(name))
      found.push_back(std::stoi(entry.path().filename()));
  }
  return found;
}

// A reader's engines hold tens of megabytes: once reading is quiet it ends, and the next reading starts one again.
TEST(OcrEngine, ReadersEndWhenReadingIsQuietAndComeBackForTheNextRead) {
  const auto [png, drawn] =
      Sheet{.width = 600, .height = 1080, .lines = {{"Hello", {10, 10}}, {"World", {10, 900}}}}.render_png();
  const auto recognizer = platform::open_text_recognizer(std::nullopt, std::chrono::milliseconds(0));
  for (int round = 0; round < 2; ++round) {
    const TextPass pass = read_all(png, *recognizer);
    ASSERT_EQ(pass.lines.size(), 2u) << round;
    EXPECT_EQ(pass.lines[1].text, "World");
    EXPECT_TRUE(velnor::testing::eventually([] { return readers().empty(); })) << round;
  }
}

// A picture that brings the engine down costs that read, not the program, and the next read gets a reader afresh.
TEST(OcrEngine, AReaderThatDiesFailsItsReadAndTheNextReadsAgain) {
  Sheet tall{.width = 1000, .height = 12'000};
  for (int n = 0; n < 24; ++n) tall.lines.push_back({label("Row", n), {60, 40 + n * 500}});
  const auto [long_png, long_drawn] = tall.render_png();
  const auto recognizer = platform::open_text_recognizer();
  std::optional<Result<TextPass, OcrError>> cut_short;
  std::jthread reading([&] { cut_short = read(long_png, *recognizer); });
  std::vector<pid_t> started;
  ASSERT_TRUE(velnor::testing::eventually([&] { return !(started = readers()).empty(); }));
  ASSERT_EQ(::kill(started.front(), SIGKILL), 0);
  reading.join();
  ASSERT_FALSE(*cut_short);
  EXPECT_EQ(cut_short->error().kind, OcrError::Kind::failed);

  const auto [png, drawn] = Sheet{.width = 300, .height = 60, .lines = {{"Hello", {10, 10}}}}.render_png();
  const TextPass pass = read_all(png, *recognizer);
  ASSERT_EQ(pass.lines.size(), 1u);
  EXPECT_EQ(pass.lines[0].text, "Hello");
}

// The engine and the libraries that it pulls in stay in the readers' processes.
TEST(OcrEngine, TheProgramNeverLoadsTheEngine) {
  const auto recognizer = platform::open_text_recognizer();
  const auto [png, drawn] = Sheet{.width = 300, .height = 60, .lines = {{"Hello", {10, 10}}}}.render_png();
  ASSERT_EQ(read_all(png, *recognizer).lines.size(), 1u);
  const auto maps = fsutil::read_file("/proc/self/maps");
  ASSERT_TRUE(maps);
  EXPECT_EQ(maps->find("libtesseract"), std::string::npos);
}

TEST(OcrEngine, WithoutTrainedDataReadingIsUnavailable) {
  const auto empty = velnor::testing::temp_dir();
  const auto [png, drawn] = Sheet{.width = 200, .height = 60, .lines = {{"Hello", {10, 10}}}}.render_png();
  const auto recognizer = platform::open_text_recognizer(empty.path());
  const auto pass = read(png, *recognizer);
  ASSERT_FALSE(pass);
  EXPECT_EQ(pass.error().kind, OcrError::Kind::unavailable);
}

}  // namespace
}  // namespace velnor::captures::ocr
