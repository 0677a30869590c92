// A real terminal's text, captured and read as a person reads it: every word that it printed, single digits and the
// columns of a listing included, whichever way round its colours are.
#include "captures/ocr.hpp"
#include "platform/linux/text_recognition.hpp"
#include "shots/support/terminal_screen.hpp"

namespace velnor::shots {
namespace {

using testing::must;
using testing::TerminalScreen;

class TerminalText : public ::testing::TestWithParam<TerminalScreen::Colours> {};

TEST_P(TerminalText, NineWordsInTenThatTheTerminalPrintedAreRead) {
  const TerminalScreen terminal(GetParam());
  const std::string png = terminal.capture();
  const auto recognizer = platform::open_text_recognizer();
  const auto pass = captures::ocr::read(png, *recognizer);
  ASSERT_TRUE(pass) << pass.error().text();
  std::vector<std::string> lines;
  std::string said;
  for (const auto& line : pass->lines) {
    lines.push_back(line.text);
    said += line.text + "\n";
  }
  const std::size_t printed = testing::words_in(terminal.printed());
  ASSERT_GT(printed, 80u);
  // The text bench prints the share read, which is 95-96 % today; the floor here leaves room for what a process table
  // prints differently from run to run, and is still far above the 60-70 % that lines read in pieces gave.
  EXPECT_GE(testing::words_found(terminal.printed(), lines) * 100, printed * 90) << "printed:\n"
                                                                                 << terminal.printed() << "read:\n"
                                                                                 << said;
  // The listing's lines are read whole, each with its columns where the terminal put them.
  for (const std::string_view listed : {" root root   71 ", " root root    9 ", " root root 1777 "}) {
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) { return line.find(listed) != line.npos; }))
        << listed << " is not read in its columns:\n"
        << said;
  }
}

INSTANTIATE_TEST_SUITE_P(BothWaysRound, TerminalText,
                         ::testing::Values(TerminalScreen::Colours::light_on_dark,
                                           TerminalScreen::Colours::dark_on_light),
                         [](const auto& info) {
                           return info.param == TerminalScreen::Colours::light_on_dark ? "LightOnDark" : "DarkOnLight";
                         });

}  // namespace
}  // namespace velnor::shots
