#include "platform/hot_keys.hpp"

#include "base/process.hpp"
#include "base/text.hpp"
#include "support/testing.hpp"

namespace velnor::platform {
namespace {

using testing::error_of;
using testing::eventually;
using testing::must;

void xdotool(std::string_view actions) {
  process::Command command{{"xdotool"}};
  for (const auto word : text::split(actions, ' ')) command.argv.emplace_back(word);
  ASSERT_TRUE(must(process::run(command, testing::kPatience)).status.success());
}

TEST(HotKeys, AHeldKeyIsOnePressEvenWhenItsModifierIsLetGoFirst) {
  Guarded<std::string> heard;
  const auto hot_keys = must(open_hot_keys([&](HotKey, bool pressed) { *heard.lock() += pressed ? "down " : "up "; }));
  must(hot_keys->add(must(parse_hot_key("Ctrl+F9"))));

  // Held for longer than the keyboard waits before it repeats.
  xdotool("key Caps_Lock keydown ctrl keydown F9 sleep 0.9 keyup ctrl keyup F9 key Caps_Lock");
  ASSERT_TRUE(eventually([&] { return heard.copy().contains("up"); }));
  EXPECT_EQ(heard.copy(), "down up ");
}

TEST(HotKeys, ACombinationBelongsToOneProgramAtATime) {
  const HotKey hot_key = must(parse_hot_key("Ctrl+F10"));
  const auto first = must(open_hot_keys([](HotKey, bool) {}));
  const auto second = must(open_hot_keys([](HotKey, bool) {}));
  must(first->add(hot_key));
  EXPECT_EQ(error_of(second->add(hot_key)), "another program has taken it");
  first->clear();
  must(second->add(hot_key));
}

}  // namespace
}  // namespace velnor::platform
