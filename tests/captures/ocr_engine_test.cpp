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

// Strokes of ink on a ground, in tiles of a picture: which way round each comes out, the ground light and the ink dark.
TEST(OcrEngine, LightTextOnADarkGroundIsMadeDarkOnLightAndTheRestIsLeft) {
  struct Case {
    const char* name;
    std::uint8_t ground;
    std::uint8_t ink;
    bool inverted;
  };
  for (const Case& c : std::vector<Case>{{"a dark theme's panel", 30, 212, true},
                                         {"a terminal", 0, 190, true},
                                         {"a button with white text", 100, 255, true},
                                         {"a light page", 255, 26, false},
                                         {"dark text on mid grey", 150, 20, false},
                                         {"an empty dark panel", 30, 30, true},
                                         {"an empty light page", 230, 230, false}}) {
    SCOPED_TRACE(c.name);
    constexpr std::uint32_t kSide = 144;
    std::vector<std::uint8_t> pixels(kSide * kSide, c.ground);
    // Letters' strokes: two pixels wide, in lines of 14 rows with 10 between them.
    for (std::uint32_t y = 0; y < kSide; ++y) {
      for (std::uint32_t x = 0; x < kSide; ++x) {
        if (y % 24 < 14 && x % 7 < 2) pixels[y * kSide + x] = c.ink;
      }
    }
    const auto out = platform::dark_text_on_light({kSide, kSide, pixels});
    ASSERT_EQ(out.size(), pixels.size());
    std::size_t wrong = 0;
    for (std::size_t at = 0; at < out.size(); ++at) wrong += out[at] != (c.inverted ? 255 - pixels[at] : pixels[at]);
    EXPECT_EQ(wrong, 0u);
  }
}

// Where two grounds meet and nothing is written, both come out light: a dark bar there is taken for a picture by the
// engine, which then loses the text beside it.
TEST(OcrEngine, TheEdgeBetweenADarkAndALightGroundTurnsIntoNoDarkBar) {
  struct Case {
    const char* name;
    bool across;  ///< a vertical edge, rather than one across the rows
    std::uint32_t at;
    std::uint8_t before;
    std::uint8_t after;
  };
  for (const Case& c : std::vector<Case>{{"a title bar over a terminal", false, 21, 216, 0},
                                         {"a dark panel beside a light page", true, 53, 30, 255},
                                         {"a light page beside a dark panel", true, 70, 250, 20},
                                         {"on a cell's edge", false, 32, 0, 230}}) {
    SCOPED_TRACE(c.name);
    constexpr std::uint32_t kSide = 144;
    std::vector<std::uint8_t> pixels(kSide * kSide);
    for (std::uint32_t y = 0; y < kSide; ++y) {
      for (std::uint32_t x = 0; x < kSide; ++x) pixels[y * kSide + x] = (c.across ? x : y) < c.at ? c.before : c.after;
    }
    const auto out = platform::dark_text_on_light({kSide, kSide, pixels});
    EXPECT_GE(*std::min_element(out.begin(), out.end()), 200);
  }
}

// A terminal's first letters stand by its window's border and just under its title bar, in cells that hold the other
// ground too: they come out dark on light all the same, and the ground beyond the edge keeps its own brightness.
TEST(OcrEngine, TextBesideAWindowsEdgeIsTurnedByItsOwnGround) {
  struct Case {
    const char* name;
    bool across;  ///< the edge is a vertical one
  };
  for (const Case& c : std::vector<Case>{{"by the window's border", true}, {"under the title bar", false}}) {
    SCOPED_TRACE(c.name);
    constexpr std::uint32_t kSide = 144;
    std::vector<std::uint8_t> pixels(kSide * kSide);
    const auto outside = [&](std::uint32_t x, std::uint32_t y) { return (c.across ? x : y) % 48 < 5; };
    for (std::uint32_t y = 0; y < kSide; ++y) {
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const std::uint32_t along = c.across ? x % 48 : y % 48;
        const bool stroke = along >= 7 && y % 24 >= 4 && y % 24 < 12 && x % 7 < 2;
        pixels[y * kSide + x] = outside(x, y) ? 216 : along == 5 ? 90 : stroke ? 190 : 0;
      }
    }
    const auto out = platform::dark_text_on_light({kSide, kSide, pixels});
    std::size_t wrong = 0;
    for (std::uint32_t at = 0; at < kSide * kSide; ++at) {
      const std::uint32_t x = at % kSide, y = at / kSide;
      const bool ground_outside = outside(x, y);
      if (ground_outside ? out[at] != pixels[at] : (pixels[at] == 190) != (out[at] < 128)) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// The pieces of one line that the engine finds apart, as a terminal's columns are, and those that a person reads apart.
TEST(OcrEngine, PiecesSideBySideOnARowAreOneLine) {
  using platform::ReadWord;
  const auto piece = [](std::int64_t x, std::int64_t y, std::string text, std::int64_t height = 10) {
    const auto width = static_cast<std::int64_t>(text.size()) * 8;
    return std::vector<ReadWord>{{{std::move(text), x, y, width, height, 0.95f}, true}};
  };
  struct Case {
    const char* name;
    std::vector<std::vector<ReadWord>> pieces;
    std::vector<std::vector<std::size_t>> lines;
  };
  for (const Case& c : std::vector<Case>{
           {"a listing's columns",
            {piece(104, 44, "1"), piece(5, 46, "-rw-r--r--", 8), piece(122, 44, "root"), piece(167, 44, "root"),
             piece(212, 44, "4096")},
            {{1, 0, 2, 3, 4}}},
           {"a process's columns, four characters apart",
            {piece(158, 152, "pts/0"), piece(239, 152, "00:00:00")},
            {{0, 1}}},
           {"two windows' columns", {piece(40, 30, "Line 0000"), piece(500, 30, "Item 0000")}, {{0}, {1}}},
           {"two rows", {piece(40, 30, "total"), piece(40, 48, "20")}, {{0}, {1}}},
           {"a heading beside the text", {piece(40, 30, "Settings", 28), piece(120, 40, "Show")}, {{0}, {1}}},
           {"a piece with no words", {{}, piece(40, 30, "sh")}, {{1}}},
           {"an icon beside a label",
            {{{{"(@", 463, 459, 16, 10, 0.95f}, false}}, piece(490, 459, "Captures")},
            {{0}, {1}}},
           {"a logo's letter beside a name",
            {{{{"Vv", 471, 246, 12, 10, 0.71f}, false}}, piece(504, 246, "Velnor")},
            {{0}, {1}}},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::lines_side_by_side(c.pieces), c.lines);
  }
}

// What a person reads on a dark settings window, in a terminal and on a light page is found, each line whole, and
// nothing else: the icons and switches beside the text are no text.
TEST(OcrEngine, ReadsLightTextOnDarkGroundsAndDarkOnLightAndNothingMore) {
  Sheet sheet{.width = 1200, .height = 700};
  // A dark settings window: panel, icons and a switch.
  sheet.panels.push_back({{0, 0, 553, 413}, 0x1e1e1e});
  sheet.panels.push_back({{30, 40, 22, 22}, 0x8a8a8a, true});
  sheet.panels.push_back({{470, 120, 44, 22}, 0x3584e4});
  sheet.panels.push_back({{494, 123, 16, 16}, 0xffffff, true});
  const std::vector<std::string> settings{"Appearance", "Show the pointer in recordings", "Keep captures for 30 days",
                                          "Record the microphone"};
  for (std::size_t row = 0; row < settings.size(); ++row) {
    sheet.lines.push_back({settings[row], {70, 40 + static_cast<int>(row) * 80}, 0xdedede});
  }
  // A terminal below it, its first line just under its title bar.
  sheet.panels.push_back({{0, 437, 1200, 263}, 0x000000});
  sheet.panels.push_back({{0, 437, 1200, 14}, 0xd6d6d6});
  const std::vector<std::string> terminal{"ls -la /var/log", "total 2048 in 12 folders", "make test"};
  for (std::size_t row = 0; row < terminal.size(); ++row) {
    sheet.lines.push_back({terminal[row], {20, 454 + static_cast<int>(row) * 70}, 0xcccccc, "DejaVu Sans Mono 16px"});
  }
  // A light page beside the window, with a round icon.
  sheet.panels.push_back({{620, 40, 24, 24}, 0x2a7ab0, true});
  const std::vector<std::string> page{"Recent captures", "Open the capture window", "Delete the selected video"};
  for (std::size_t row = 0; row < page.size(); ++row) {
    sheet.lines.push_back({page[row], {660, 40 + static_cast<int>(row) * 80}});
  }
  const auto [png, drawn] = sheet.render_png();
  const auto recognizer = platform::open_text_recognizer();
  const TextPass pass = read_all(png, *recognizer);
  std::vector<std::string> found;
  for (const auto& line : pass.lines) found.push_back(line.text);
  std::vector<std::string> shown;
  for (const auto& line : drawn) shown.push_back(line.text);
  EXPECT_THAT(found, ::testing::UnorderedElementsAreArray(shown));
}

// The words that the engine found on one line, and the line that a person reads there.
TEST(OcrEngine, ALineKeepsItsWordsAndDropsTheIconsAndShapesReadBesideThem) {
  using platform::ReadWord;
  const auto word = [](std::string text, std::int64_t x, std::int64_t width, std::int64_t height, float confidence,
                       bool known = true) {
    return ReadWord{{std::move(text), x, 100, width, height, confidence}, known};
  };
  struct Case {
    const char* name;
    std::vector<ReadWord> words;
    std::optional<std::string> text;
  };
  for (const Case& c : std::vector<Case>{
           {"words of a sentence",
            {word("Keep", 70, 39, 15, 0.97f), word("captures", 116, 68, 15, 0.96f)},
            "Keep captures"},
           {"a command and its options",
            {word("ls", 21, 17, 12, 0.91f), word("-la", 53, 26, 12, 0.9f, false)},
            "ls -la"},
           {"a small letter is a word", {word("a", 20, 7, 7, 0.95f), word("capture", 32, 59, 15, 0.96f)}, "a capture"},
           {"a tall icon before the text",
            {word("@", 30, 22, 22, 0.92f, false), word("Appearance", 70, 96, 15, 0.95f)},
            "Appearance"},
           {"a round icon as high as the text",
            {word("@", 53, 14, 14, 0.91f, false), word("Light", 77, 31, 14, 0.97f)},
            "Light"},
           {"a switch after the text",
            {word("Record", 70, 53, 12, 0.97f), word("e", 494, 20, 22, 0.8f, false)},
            "Record"},
           {"shapes read as words of little confidence",
            {word("Cc", 1091, 14, 19, 0.66f), word("Recent", 1130, 54, 12, 0.96f), word("Erm", 1200, 37, 18, 0.65f)},
            "Recent"},
           {"a window's buttons",
            {word("o", 1643, 10, 10, 0.89f, false), word("x", 1675, 10, 10, 0.94f)},
            std::nullopt},
           {"one glyph", {word("+", 1291, 10, 10, 0.96f)}, std::nullopt},
           {"all of little confidence",
            {word("necora", 71, 53, 9, 0.29f), word("he", 130, 25, 9, 0.59f)},
            std::nullopt},
           {"no words", {}, std::nullopt},
           // As the engine reads a capture of a terminal: the spaces between its columns are kept.
           {"a terminal's listing",
            {word("-rw-r--r--", 105, 86, 8, 0.92f, false), word("1", 204, 6, 10, 0.94f, false),
             word("root", 222, 33, 10, 0.96f), word("root", 267, 33, 10, 0.96f), word("71", 329, 16, 10, 0.94f, false),
             word("Dec", 356, 25, 10, 0.97f), word("31", 392, 16, 10, 0.96f, false),
             word("16:35", 420, 42, 10, 0.96f, false), word("main.cpp", 472, 71, 14, 0.91f, false)},
            "-rw-r--r-- 1 root root   71 Dec 31 16:35 main.cpp"},
           {"a doubted word among confident ones",
            {word("8291", 113, 34, 10, 0.96f, false), word("pts/0", 158, 43, 13, 0.56f, false),
             word("00:00:00", 239, 70, 10, 0.96f, false), word("sh", 320, 16, 11, 0.95f)},
            "8291 pts/0    00:00:00 sh"},
           {"a number alone", {word("2", 203, 7, 10, 0.97f, false)}, "2"},
           {"a logo's letter alone, read as a word", {word("Vv", 471, 12, 10, 0.71f)}, std::nullopt},
           {"a short word alone, read sure", {word("OK", 471, 18, 10, 0.95f)}, "OK"},
           {"a doubted word of one character",
            {word("a", 20, 7, 7, 0.6f), word("capture", 32, 59, 15, 0.96f)},
            "capture"},
       }) {
    SCOPED_TRACE(c.name);
    const auto line = platform::line_of_words(c.words);
    ASSERT_EQ(line.has_value(), c.text.has_value());
    if (!line) continue;
    EXPECT_EQ(line->text, *c.text);
  }
  // The box and confidence are those of the words kept.
  const auto line = platform::line_of_words(std::vector<ReadWord>{
      word("@", 30, 22, 22, 0.9f, false), word("Show", 70, 42, 12, 0.96f), word("pointer", 118, 56, 15, 0.92f)});
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "Show pointer");
  EXPECT_EQ((std::array{line->x, line->y, line->width, line->height}), (std::array<std::int64_t, 4>{70, 100, 104, 15}));
  EXPECT_FLOAT_EQ(line->confidence, 0.94f);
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
