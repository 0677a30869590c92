#include "ax/walk.hpp"
#include "base/text.hpp"
#include "capture/source_id.hpp"
#include "input/foreground.hpp"
#include "input/inject/pointer.hpp"
#include "input/support/rig.hpp"

namespace velnor::input {
namespace {

using ::testing::ElementsAre;
using testing::eventually;
using ::testing::HasSubstr;
using testing::InputProbe;
using ::testing::IsEmpty;
using testing::mouse;
using testing::must;
using testing::TestWindow;

class WindowInput : public testing::InputRig {
 protected:
  void activate(std::uint32_t window) {
    windows->activate(window);
    ASSERT_TRUE(eventually([&] { return windows->active() == window; }));
  }
};

TEST_F(WindowInput, ABackgroundWindowIsWorkedThroughAccessibilityAndNothingElseIsTouched) {
  const testing::SampleApp app(desktop, {{"Main"}});
  const std::string source = app.source("Main");
  const InputProbe front({.window = {.bounds = {50, 50, 900, 900}}});
  activate(front.number());
  const auto cursor = must(platform::open_cursor());
  const auto resting = cursor->location();

  const Rect rect = desktop.geometry.source_rect(source).value();
  const auto tree = ax::window_walk(desktop, source);
  const auto fractions_of = [&](std::string_view label) {
    const Point centre = testing::centre_of(testing::node_labelled(tree, label));
    return Point{(centre.x - rect.x) / rect.width, (centre.y - rect.y) / rect.height};
  };

  sink->text("xyz", source);
  sink->key({.key = "Backspace"}, source);
  sink->key({.key = "Enter"}, source);
  sink->key({.key = "a", .meta = true}, source);
  sink->key({.key = "é", .alt = true}, source);
  EXPECT_TRUE(eventually([&] { return !app.reports().empty() && app.reports().back().contains("xyé"); }));

  const Point go = fractions_of("Go");
  for (const int buttons : {1, 1, 0}) sink->pointer(source, mouse(go.x, go.y, buttons));
  const Point editor = fractions_of("editor");
  sink->scroll(source, {.cx = editor.x, .cy = editor.y, .dy = 50});
  EXPECT_TRUE(app.will_report("Main: scroll=100%"));

  EXPECT_THAT(app.reports(), ::testing::Contains("Main: go clicked").Times(1));
  EXPECT_THAT(front.await(0, {"key", "down"}), IsEmpty());
  EXPECT_EQ(cursor->location(), resting);
  EXPECT_EQ(windows->active(), front.number());
}

TEST_F(WindowInput, AToolkitsFieldInFrontGetsALongTextByKeys) {
  const testing::SampleApp app(desktop, {{"Main"}});
  app.activate("Main");
  std::u32string characters = U"Où ça? ";
  for (char32_t i = 0; i < 100; ++i) characters += {char32_t(U'一' + i * 7), char32_t(U'😀' + i % 40), U'É'};
  const std::string typed = text::encode(characters);

  sink->key({.key = "a", .meta = true}, app.source("Main"));
  sink->text(typed, app.source("Main"));
  EXPECT_TRUE(app.will_report("Main: name=" + typed));
}

TEST_F(WindowInput, AWindowInFrontThatHasNoAccessibilityGetsRealInput) {
  const InputProbe canvas({.window = {.bounds = {200, 300, 400, 200}}});
  activate(canvas.number());
  sink->pointer(canvas.source_id(), mouse(0.1, 0.1, 2));
  sink->pointer(canvas.source_id(), mouse(0.1, 0.1, 0));
  sink->pointer(canvas.source_id(), mouse(0.25, 0.5, 1));
  sink->pointer(canvas.source_id(), mouse(1, 1, 0));
  sink->key({.key = "s", .ctrl = true}, canvas.source_id());
  EXPECT_THAT(canvas.await_buttons(2), ElementsAre("down 1 at 300,400", "up 1 at 599,499"));
  EXPECT_THAT(canvas.await(1, {"key ctrl+s"}), ElementsAre("key ctrl+s"));
}

TEST_F(WindowInput, NoClickOrKeyIsReplayedWhereAnotherWindowCouldGetIt) {
  const TestWindow shared({.bounds = {200, 300, 400, 200}, .pid = 1});
  const InputProbe other({.window = {.bounds = {200, 300, 400, 200}, .pid = 2}});
  activate(other.number());
  const testing::CapturedLog log;
  sink->pointer(shared.source_id(), mouse(0.5, 0.5, 1));
  sink->text("secret", shared.source_id());
  sink->text("secret", "window:7");
  sink->key({.key = "End"}, std::nullopt);
  other.await(1, {"key End"});
  EXPECT_THAT(other.await(0, {"key ", "down"}), ElementsAre("key End"));
  EXPECT_THAT(log.text(), HasSubstr("the window's app isn't frontmost, so a click there would steal focus"));

  activate(shared.number());
  const TestWindow own_menu({.bounds = {200, 300, 50, 50}, .popup = true, .pid = 1});
  const TestWindow notice({.bounds = {300, 300, 50, 50}, .popup = true, .pid = 2});
  EXPECT_EQ(pixel_input_hazard(desktop, shared.source_id(), {210, 310}),
            "another window of the same app is over that point");
  EXPECT_EQ(pixel_input_hazard(desktop, shared.source_id(), {310, 310}), "another app's window is over that point");
  EXPECT_EQ(pixel_input_hazard(desktop, shared.source_id(), {410, 310}), std::nullopt);
}

TEST_F(WindowInput, AWindowThatNamesNoOwnerIsGuardedLikeAnyOther) {
  const InputProbe shared({.window = {.bounds = {200, 300, 400, 200}, .pid = std::nullopt}});
  const InputProbe cover({.window = {.bounds = {200, 300, 400, 200}}});
  activate(cover.number());
  for (const int buttons : {1, 0}) sink->pointer(shared.source_id(), mouse(0.5, 0.5, buttons));
  sink->key({.key = "End"}, std::nullopt);
  cover.await(1, {"key End"});
  EXPECT_THAT(cover.await(0, {"down"}), IsEmpty());

  activate(shared.number());
  for (const int buttons : {1, 0}) sink->pointer(shared.source_id(), mouse(0.25, 0.5, buttons));
  EXPECT_THAT(shared.await_buttons(2), ElementsAre("down 1 at 300,400", "up 1 at 300,400"));
}

TEST_F(WindowInput, AReplayedDragCannotGoOnToClickWhatCoversTheWindow) {
  // First, as a new probe takes the focus. Being a popup, it stays on top.
  const InputProbe cover({.window = {.bounds = {450, 350, 100, 100}, .popup = true, .pid = 2}});
  const InputProbe shared({.window = {.bounds = {200, 300, 400, 200}}});
  activate(shared.number());
  sink->pointer(shared.source_id(), mouse(0.25, 0.5, 1));
  for (const int buttons : {1, 2, 1, 0}) sink->pointer(shared.source_id(), mouse(0.75, 0.5, buttons));
  sink->key({.key = "End"}, std::nullopt);
  shared.await(1, {"key End"});
  EXPECT_THAT(shared.await_buttons(2), ElementsAre("down 1 at 300,400", "up 1 at 500,400"));
  EXPECT_THAT(cover.await(0, {"down"}), IsEmpty());
}

TEST_F(WindowInput, AMinimisedWindowIsBroughtToTheFrontOfTheTargetDisplay) {
  const auto monitors = must(platform::open_virtual_displays(30s));
  const auto second = must(monitors->create({.name = "Second", .modes = {{1280, 720}}}));
  const std::string target = capture::display_source(second);
  const Rect area = desktop.geometry.display_rect(target).value();
  TestWindow window({.bounds = {200, 300, 400, 200}});
  const Rect frame = windows->find(window.number())->frame;
  window.minimise();
  ASSERT_TRUE(eventually([&] { return !windows->find(window.number())->on_screen; }));

  EXPECT_TRUE(bring_to_front(desktop.geometry, window.source_id(), target));
  EXPECT_TRUE(eventually([&] {
    const auto now = windows->find(window.number());
    return now->on_screen && windows->active() == window.number() && now->frame.x == area.x + frame.x &&
           now->frame.y == area.y + frame.y;
  }));
  EXPECT_EQ(bring_to_front(desktop.geometry, display(), {}).error(), ForegroundError::not_shared_window);
  EXPECT_EQ(bring_to_front(desktop.geometry, "window:7", {}).error(), ForegroundError::not_found);
}

}  // namespace
}  // namespace velnor::input
