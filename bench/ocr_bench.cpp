// Reading a screen full of text, beside the engine's own program on the same picture in grey at twice the size, read
// the same way (sparse text, Sauvola's thresholding).

#include <thread>

#include "base/process.hpp"
#include "bench/support/report.hpp"
#include "captures/ocr.hpp"
#include "captures/support/text_sheet.hpp"
#include "image/png.hpp"
#include "platform/linux/text_recognition.hpp"
#include "shots/support/terminal_screen.hpp"
#include "support/testing.hpp"

namespace velnor::bench {
namespace {

using testing::must;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr int kRounds = 3;

constexpr std::string_view kWords =
    "the quick brown fox jumps over a lazy dog while seven bright lamps glow above quiet streets and rivers ";

/// Two columns of prose in a 15 pixel sans face, as an editor or a browser shows them.
image::RgbaImage screen_of_text() {
  testing::TextSheet sheet{.width = kWidth, .height = kHeight, .font = "DejaVu Sans 15px"};
  int line = 0;
  for (int column = 0; column < 2; ++column) {
    for (int y = 20; y + 24 < int{kHeight}; y += 24, ++line) {
      sheet.lines.push_back({fmt::format("{:03} {}", line, kWords.substr(line % 40, 60)), {30 + column * 960, y}});
    }
  }
  return sheet.render().first;
}

/// The picture in grey, at twice its size: what the engine is given.
image::RgbaImage grey_doubled(const image::RgbaImage& picture) {
  image::RgbaImage grey = picture;
  for (std::size_t i = 0; i < grey.bytes.size(); i += 4) {
    const auto [r, g, b] = image::kRgbaLuma;
    const auto level = static_cast<std::uint8_t>(grey.bytes[i] * r + grey.bytes[i + 1] * g + grey.bytes[i + 2] * b);
    grey.bytes[i] = grey.bytes[i + 1] = grey.bytes[i + 2] = level;
  }
  return *image::resample(grey, picture.width * 2, picture.height * 2);
}

/// The share of a real terminal's words that are read off its capture, in per cent, by us and by the engine's own
/// program on the same picture as it comes.
void terminal(testing::TerminalScreen::Colours colours, std::string_view name, platform::TextRecognizer& recognizer) {
  const testing::TerminalScreen shown(colours);
  const std::string png = shown.capture();
  const auto folder = testing::temp_dir();
  const fs::path file = folder.path() / "terminal.png";
  must(fsutil::write_atomic(file, png));
  const double printed = double(testing::words_in(shown.printed()));
  std::vector<std::string> ours;
  const auto pass = captures::ocr::read(png, recognizer);
  for (const auto& line : pass ? pass->lines : std::vector<captures::ocr::TextLine>{}) ours.push_back(line.text);
  const fs::path answer = folder.path() / "program";
  auto child = must(process::Child::spawn({{"tesseract", file.string(), answer.string()}}));
  (void)child.wait();
  const std::string theirs = fsutil::read_file(answer.string() + ".txt").value_or("");
  at_least(fmt::format("words of a terminal read, {}", name),
           100 * double(testing::words_found(shown.printed(), ours)) / printed, 95, "%");
  figure(fmt::format("words of it that the engine's own program reads, {}", name),
         100 * double(testing::words_found(shown.printed(), std::vector{theirs})) / printed, "%");
}

void run() {
  const image::RgbaImage picture = screen_of_text();
  const std::string png = must(image::encode_png_with(picture, image::PngCompression::fast));
  const auto folder = testing::temp_dir();
  const fs::path reference = folder.path() / "screen.png";
  must(fsutil::write_atomic(reference,
                            must(image::encode_png_with(grey_doubled(picture), image::PngCompression::fast))));

  const auto recognizer = platform::open_text_recognizer();
  std::size_t lines = 0;
  // The first read starts a reader, which loads the engine and its trained data.
  const double first = time_ms([&] { (void)captures::ocr::read(png, *recognizer); }) / 1000;
  // Ours one after another, as the captures of a burst are read, while the reader is kept.
  std::vector<double> ours, program;
  for (int round = 0; round < kRounds; ++round) {
    ours.push_back(time_ms([&] {
                     const auto pass = captures::ocr::read(png, *recognizer);
                     lines = pass ? pass->lines.size() : 0;
                   }) /
                   1000);
  }
  for (int round = 0; round < kRounds; ++round) {
    program.push_back(time_ms([&] {
                        auto child = must(process::Child::spawn(
                            {{"tesseract", reference.string(), "-", "--psm", "11", "-c", "thresholding_method=2"}}));
                        (void)child.wait();
                      }) /
                      1000);
  }
  // A capture read on its own, once the readers have ended for want of reading, starts one again.
  std::this_thread::sleep_for(platform::kKeepIdleReaders + std::chrono::seconds(1));
  const double alone = time_ms([&] { (void)captures::ocr::read(png, *recognizer); }) / 1000;

  heading("Reading a 1920x1080 screen of text, medians of 3");
  figure("lines read", double(lines), "");
  figure("the first read, which starts a reader", first, "s");
  figure("a read after a quiet spell, which starts a reader again", alone, "s");
  figure("the engine's own program on the same grey, doubled picture", median(program), "s");
  at_most("reading", median(ours), 1.5, "s");
  at_most("reading against the program", median(ours) / median(program), 1.2, "x");

  heading("A terminal showing a folder's listing, its processes and two messages, captured whole");
  terminal(testing::TerminalScreen::Colours::light_on_dark, "light on dark", *recognizer);
  terminal(testing::TerminalScreen::Colours::dark_on_light, "dark on light", *recognizer);
}

}  // namespace
}  // namespace velnor::bench

int main() { velnor::bench::run(); }
