#include "shell/settings_window.hpp"
#include "shell/shortcuts.hpp"
#include "shell/tray_icon.hpp"
#include "support/testing.hpp"

namespace velnor::shell {
namespace {

using testing::must;

TEST(SettingsWindow, IsCentredButNeverPushedOffTheDisplay) {
  const Rect display{1920, 100, 1000, 800};
  EXPECT_EQ(centered_on(display, {5, 5, 600, 400}), (Point{2120, 300}));
  EXPECT_EQ(centered_on(display, {5, 5, 1040, 720}), (Point{1920, 140}));
}

TEST(SettingsWindow, ARouteCannotBreakOutOfItsString) {
  EXPECT_EQ(route_script("a\"; b('\\\n"), R"js(window.location.hash = "#/a\"; b('\\\n")js");
}

TEST(TrayIcon, EachPulseHasItsBadge) {
  constexpr std::uint8_t kGlyph = 7;
  const image::RgbaImage glyph{128, 128, image::Bytes(128 * 128 * image::kBytesPerPixel, kGlyph)};
  struct Case {
    std::size_t x, y;
    std::array<std::uint8_t, 3> dot_ring_square;
  };
  const Case cases[] = {
      {100, 100, {255, 0, 255}},           {100, 85, {255, 255, 255}}, {120, 120, {0, 0, 255}},
      {127, 127, {kGlyph, kGlyph, 0}},     {74, 100, {0, 0, 0}},       {79, 100, {0, 0, 0}},
      {73, 100, {kGlyph, kGlyph, kGlyph}}, {80, 100, {255, 255, 255}},
  };
  for (const auto& [x, y, alphas] : cases) {
    const auto alpha = [&](hub::Pulse pulse) { return state_icon(glyph, pulse).bytes[glyph.offset(x, y) + 3]; };
    const std::array found{alpha(hub::Pulse::presence), alpha(hub::Pulse::work), alpha(hub::Pulse::recording)};
    EXPECT_EQ(found, alphas) << x << ", " << y;
  }
  EXPECT_EQ(state_icon(glyph, hub::Pulse::idle), glyph);
  EXPECT_EQ(base_icon().width, 128);
}

TEST(Shortcuts, AKeymapReplacesOnlyTheDefaultsThatItNamesChordsFor) {
  struct Case {
    const char* keymap;
    const char* chord;
    std::string_view action;
    std::size_t count;
  };
  const Case cases[] = {
      {"{}", "super+shift+KeyD", "mode.draw", 6},
      {"{}", "Ctrl+Shift+T", "", 6},
      {"[1]", "PrintScreen", "capture.screenshot", 6},
      {R"({"mode.draw":[],"other":["F1"]})", "CmdOrCtrl+Shift+D", "mode.draw", 6},
      {R"({"mode.draw":[7]})", "CmdOrCtrl+Shift+D", "mode.draw", 6},
      {R"({"mode.draw":["Alt+1"]})", "CmdOrCtrl+Shift+D", "", 6},
      {R"({"mode.draw":["Alt+1","Hyper+2","Alt+","","F25","Alt+Minus"]})", "Option+-", "mode.draw", 7},
      {R"({"canvas.new":["Shift+CmdOrCtrl+S"]})", "CmdOrCtrl+Shift+S", "canvas.new", 6},
  };
  for (const auto& [keymap, chord, action, count] : cases) {
    Bindings bindings = bindings_of(testing::parse_json(keymap));
    EXPECT_EQ(bindings.size(), count) << keymap;
    EXPECT_EQ(bindings[must(platform::parse_hot_key(chord))].action, action) << keymap;
  }
}

TEST(Shortcuts, DrawingOnlyShortcutsTakeOnlyTheHotKeysLeftFree) {
  const ShortcutBinding drawing_only[] = {
      {"Alt+P", "tool.pen"},
      {"CmdOrCtrl+Shift+D", "tool.arrow"},
      {"Alt+P", "tool.text"},
      {"Hyper+R", "tool.rect"},
  };
  Bindings bindings = bindings_of(testing::parse_json("{}"), drawing_only);
  EXPECT_EQ(bindings.size(), 7);
  EXPECT_EQ(bindings[must(platform::parse_hot_key("Alt+P"))], (Binding{"tool.pen", "Alt+P", true}));
  EXPECT_EQ(bindings[must(platform::parse_hot_key("CmdOrCtrl+Shift+D"))],
            (Binding{"mode.draw", "CmdOrCtrl+Shift+D", false}));
}

TEST(Shortcuts, APaletteBindingIsReadAsAnObjectOrAsAChordThenItsAction) {
  for (const std::string_view text : {R"({"action": "tool.pen", "chord": "Alt+P"})", R"(["Alt+P", "tool.pen"])"}) {
    const auto binding = must(json::read<ShortcutBinding>(text));
    EXPECT_EQ(binding.chord, "Alt+P") << text;
    EXPECT_EQ(binding.action, "tool.pen") << text;
  }
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  for (const auto& [text, error] :
       {Case{R"({"action": "tool.pen"})", "missing field `chord`"}, Case{R"({})", "missing field `chord`"},
        Case{R"({"chord": "Alt+P"})", "missing field `action`"},
        Case{R"(["Alt+P"])", "invalid length 1, expected struct ShortcutBinding with 2 elements"},
        Case{R"([])", "invalid length 0, expected struct ShortcutBinding with 2 elements"},
        Case{R"(["Alt+P", "tool.pen", "more"])", "invalid length 3, expected fewer elements in array"},
        Case{R"("Alt+P")", "invalid type: a string, expected struct ShortcutBinding"}}) {
    const auto read = json::read<ShortcutBinding>(text);
    ASSERT_FALSE(read) << text;
    EXPECT_THAT(read.error().message(), ::testing::HasSubstr(error)) << text;
  }
}

}  // namespace
}  // namespace velnor::shell
