#include "base/env.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "base/utility.hpp"
#include "platform/linux/input_services.hpp"
#include "platform/support/input_probe.hpp"
#include "support/testing.hpp"

namespace velnor::platform {
namespace {

using ::testing::ElementsAre;
using testing::InputProbe;
using testing::must;

constexpr unsigned kLeftShift = 50;
constexpr unsigned kCapsLock = 66;

std::string run(std::vector<std::string> argv) {
  const auto output = must(process::run({std::move(argv)}, testing::kPatience));
  EXPECT_TRUE(output.status.success()) << output.err;
  return output.out;
}

/// Has far more characters that no layout knows than a keyboard has spare keys.
std::string long_text() {
  std::u32string text = U"Plain <text> (100%) with Capitals. Éléphant, naïve, Œuvre, ß€; Привет; 👍🏽🎉 ";
  for (char32_t i = 0; i < 150; ++i) text += {char32_t(U'一' + i * 7), char32_t(U'😀' + i % 40), U'a', U'é'};
  return text::encode(text);
}

class Keyboard : public ::testing::Test {
 protected:
  void type(std::string_view text) { must(input_->type_text(text::decode(text), {})); }

  std::unique_ptr<InputDevices> devices_ = open_input_devices();
  std::unique_ptr<SyntheticInput> input_ = must(devices_->open_input());
};

TEST_F(Keyboard, ALongTextReachesEvenASlowApplicationIntactAndTheKeymapIsRestored) {
  run({"setxkbmap", "-rules", "evdev", "us"});  // As on a real desktop, where few keys are spare.
  const InputProbe probe({.key_time = 2ms});
  const auto keymap = [] { return run({"xmodmap", "-pke"}); };
  const std::string before = keymap();
  type(long_text());
  EXPECT_EQ(probe.await_text(long_text()), long_text());
  EXPECT_EQ(keymap(), before);
}

TEST_F(Keyboard, TwoSessionsDoNotBorrowTheSameKeyAtOnce) {
  const InputProbe probe({.key_time = 1ms});
  const std::string first = "一二三四五六七八九十";
  const std::string second = "あいうえおかきくけこ";
  const std::jthread other([&] { must(must(devices_->open_input())->type_text(text::decode(second), {})); });
  type(first);
  EXPECT_THAT(probe.await_text(first + second), ::testing::AnyOf(first + second, second + first));
}

TEST_F(Keyboard, TextIsTheSameUnderAnyLayoutAndUnderCapsLock) {
  const ScopeExit restore([] { run({"setxkbmap", "us"}); });
  const std::string text = "Zy@q1-é Жж";
  for (const std::string layout : {"de", "fr", "ru"}) {
    run({"setxkbmap", layout});
    testing::operator_key(kCapsLock);
    const unsigned locked = testing::held_input();
    EXPECT_NE(locked, 0u);
    const InputProbe probe;
    type(text);
    EXPECT_EQ(probe.await_text(text), text) << layout;
    EXPECT_EQ(testing::held_input(), locked);
    testing::operator_key(kCapsLock);
  }
}

TEST_F(Keyboard, TheOperatorsKeyboardMayHaveALayoutOfItsOwnAndKeepsIt) {
  const std::string keyboard = std::to_string(testing::operator_device("keyboard"));
  const auto keymap = [&] { return run({"xkbcomp", "-i", keyboard, env::get("DISPLAY").value(), "-"}); };
  const ScopeExit restore([] { run({"setxkbmap", "us"}); });
  run({"setxkbmap", "-device", keyboard, "jp"});
  const std::string before = keymap();
  ASSERT_THAT(before, ::testing::HasSubstr("Japanese"));

  const InputProbe probe;
  testing::operator_key(kLeftShift);
  probe.await(1, {"key-up Shift_L"});
  const std::string text = "一二三 @(:)";
  type(text);
  EXPECT_EQ(probe.await_text(text), text);
  EXPECT_EQ(keymap(), before);
}

TEST_F(Keyboard, LineEndsAndTabsAreKeysAndOtherControlsAreSkipped) {
  const InputProbe probe({.answers_pings = false});
  type(
      "a\r\nb\n\t\x1b\x7f"
      "c");
  EXPECT_THAT(probe.await(6, {"key "}), ElementsAre("key a", "key Return", "key b", "key Return", "key Tab", "key c"));
}

TEST_F(Keyboard, AChordsModifiersSurroundItsKeyAndCommandIsControl) {
  const InputProbe probe;
  must(input_->click_key(NamedKey::f5, {.control = true, .shift = true, .command = true}));
  must(input_->click_key(U'c', {.command = true}));
  must(input_->click_key(U'!', {.shift = true}));
  must(input_->click_key(U'x', {.option = true}));
  EXPECT_THAT(probe.await(18, {"key"}),
              ElementsAre("key Control_L", "key ctrl+Shift_L", "key ctrl+shift+F5", "key-up F5", "key-up Shift_L",
                          "key-up Control_L",                                                    //
                          "key Control_L", "key ctrl+c", "key-up c", "key-up Control_L",         //
                          "key Shift_L", "key shift+exclam", "key-up exclam", "key-up Shift_L",  //
                          "key Alt_L", "key alt+x", "key-up x", "key-up Alt_L"));
}

}  // namespace
}  // namespace velnor::platform
