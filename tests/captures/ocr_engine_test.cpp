// Reading text that the test draws itself, with the real engine, so that every line and box is known.
#include <malloc.h>

#include "captures/ocr.hpp"
#include "captures/support/text_sheet.hpp"
#include "image/png.hpp"
#include "platform/linux/text_recognition.hpp"
#include "support/testing.hpp"

#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#endif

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
                                         {479, 16383, 4, 1},
                                         {1080, 16383, 4, 4},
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

/// What the process's heap holds now.
std::size_t allocated_bytes() {
#if __has_feature(address_sanitizer)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// An engine holds tens of megabytes: once reading is quiet they go, and the next reading makes them again.
TEST(OcrEngine, EnginesGoWhenReadingIsQuietAndComeBackForTheNextRead) {
  const auto [png, drawn] =
      Sheet{.width = 600, .height = 1080, .lines = {{"Hello", {10, 10}}, {"World", {10, 900}}}}.render_png();
  const auto recognizer = platform::open_text_recognizer(std::nullopt, std::chrono::milliseconds(0));
  const std::size_t before = allocated_bytes();
  for (int round = 0; round < 2; ++round) {
    const TextPass pass = read_all(png, *recognizer);
    ASSERT_EQ(pass.lines.size(), 2u) << round;
    EXPECT_EQ(pass.lines[1].text, "World");
    EXPECT_TRUE(velnor::testing::eventually([&] { return allocated_bytes() < before + (8 << 20); }))
        << round << ": " << (allocated_bytes() - before) / 1024 << " KB still held";
  }
}

bool engine_loaded() {
  const auto maps = fsutil::read_file("/proc/self/maps");
  return maps && maps->find("libtesseract") != std::string::npos;
}

/// Ends the process with 0 when the engine came in with the first read and not before.
[[noreturn]] void read_once_and_look() {
  const auto recognizer = platform::open_text_recognizer();
  if (engine_loaded()) std::_Exit(1);
  const auto [png, drawn] = Sheet{.width = 300, .height = 60, .lines = {{"Hello", {10, 10}}}}.render_png();
  const auto pass = read(png, *recognizer);
  if (!pass || pass->lines.size() != 1 || pass->lines[0].text != "Hello") std::_Exit(2);
  std::_Exit(engine_loaded() ? 0 : 3);
}

// The engine and the libraries that it pulls in cost memory that a program which reads no text shouldn't pay.
TEST(OcrEngine, TheEngineIsLoadedByTheFirstReadAndNotBefore) {
  // In a process of its own, started afresh, as other tests here have loaded the engine already.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(read_once_and_look(), ::testing::ExitedWithCode(0), "");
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
