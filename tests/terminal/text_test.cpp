#include "support/testing.hpp"
#include "terminal/environment.hpp"
#include "terminal/text/plain_lines.hpp"
#include "terminal/tmux/formats.hpp"

namespace velnor::terminal {
namespace {

using namespace testing;
using ::testing::ElementsAre;

TEST(Previews, ShowWhatTheScreenWouldAndKeepOnlyColours) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"10%\r50%\r100%\n\n \n", {"100%"}},
      {"abc\rX\na\bb\nabc\td", {"Xbc", "b", "abc     d"}},
      {"1\n2\n3\n4", {"2", "3", "4"}},
      {"\x1b]0;title\a\x1b[2A\x1b(Bplain", {"plain"}},
      {"\x1b[1m\x1b[31mred\x1b[m plain", {"\x1b[1;31mred\x1b[0m plain"}},
      {"\x1b[1;0;32mgreen", {"\x1b[32mgreen\x1b[0m"}},
      {"\x1b[38;2;255;0;0mred", {"\x1b[38;2;255;0;0mred\x1b[0m"}},
      {"\x1b[38;2;1;1;1m\x1b[38;2;2;2;2m\x1b[48;5;0m\x1b[1;4ma", {"\x1b[38;2;2;2;2;48;5;0;1;4ma\x1b[0m"}},
      {"cut\x1b[3", {"cut"}},
  };
  for (const auto& [bytes, lines] : cases) EXPECT_EQ(plain_lines(bytes, 3, false), lines) << json::write(bytes);
  EXPECT_THAT(plain_lines("ut\nwhole", 3, true), ElementsAre("whole"));
}

TEST(TmuxFormats, NamesAreSlugsThatNoSessionHas) {
  EXPECT_EQ(tmux::free_session_name("Living room iPad!", {}), "velnor-living-room-ipad");
  EXPECT_EQ(tmux::free_session_name("…?", {{"velnor-device"}}), "velnor-device-2");
  EXPECT_EQ(tmux::free_session_name(std::string(40, 'a'), {}), "velnor-" + std::string(24, 'a'));
}

TEST(TmuxFormats, AnswersAreReadWhateverTheNames) {
  EXPECT_THAT(tmux::parse_sessions("a|b|2|3\nwork|0|1\n"),
              ElementsAre(tmux::Session{"a|b", true, 3}, tmux::Session{"work", false, 1}));
  EXPECT_EQ(tmux::parse_version("tmux next-3.4a"), (tmux::Version{3, 4}));
  EXPECT_EQ(tmux::parse_version("tmux master"), std::nullopt);
  EXPECT_EQ(tmux::busy_from(" vim\n"), "vim");
  EXPECT_EQ(tmux::busy_from("zsh"), std::nullopt);
}

TEST(Locale, TheVariableThatDecidesIsOverriddenUnlessItIsUtf8) {
  const ScopedEnv all("LC_ALL", ""), type("LC_CTYPE", std::nullopt), language("LANG", "de_DE.utf8");
  EXPECT_FALSE(utf8_locale_override());
  const ScopedEnv plain("LC_CTYPE", "C");
  EXPECT_EQ(utf8_locale_override().value().name, "LC_CTYPE");
}

}  // namespace
}  // namespace velnor::terminal
