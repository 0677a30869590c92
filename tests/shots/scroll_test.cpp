#include <deque>

#include "image/png.hpp"
#include "shots/scroll/capture.hpp"
#include "shots/scroll/loops.hpp"
#include "shots/support/page.hpp"
#include "support/manual_clock.hpp"
#include "support/testing.hpp"

namespace velnor::shots::scroll_shot {
namespace {

using ::testing::ElementsAre;
using testing::Page;

TEST(ScrollRequest, IsReadByNameOrByPositionAndItsMethodAsANameOrASingleKey) {
  struct Case {
    std::string_view text;
    Method method;
    std::optional<std::string> area;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"method":"ax","area":"element:window:7:0/1"})", Method::ax, "element:window:7:0/1"},
           {R"({"method":{"manual":null},"area":null,"other":1})", Method::manual, std::nullopt},
           {R"({"method":"auto"})", Method::automatic, std::nullopt},
           {R"(["ax","element:window:7:"])", Method::ax, "element:window:7:"},
           {R"(["auto",null])", Method::automatic, std::nullopt},
       }) {
    const auto request = json::read<Request>(c.text, json::Repeats::last_wins);
    ASSERT_TRUE(request) << c.text << ": " << request.error().text();
    EXPECT_EQ(request->method, c.method) << c.text;
    EXPECT_EQ(request->area, c.area) << c.text;
  }
  const auto refused = [](std::string_view text) {
    const auto request = json::read<Request>(text, json::Repeats::last_wins);
    return request ? std::string("accepted") : request.error().text();
  };
  EXPECT_THAT(refused(R"({"area":"x"})"), ::testing::HasSubstr("missing field `method`"));
  EXPECT_THAT(refused(R"({"method":"wheel"})"), ::testing::HasSubstr("unknown variant `wheel`"));
  EXPECT_THAT(refused(R"({"method":{"ax":null,"auto":null}})"), ::testing::HasSubstr("invalid value"));
  EXPECT_THAT(refused(R"({"method":"ax","area":5})"), ::testing::HasSubstr("field `area`: invalid type"));
  EXPECT_THAT(refused(R"(["ax"])"), ::testing::HasSubstr("invalid length 1"));
  EXPECT_THAT(refused(R"(["ax",null,3])"), ::testing::HasSubstr("invalid length 3"));
  EXPECT_THAT(refused(R"("ax")"), ::testing::HasSubstr("invalid type"));
}

TEST(ScrollRequest, APickIsAWindowAndThePathAfterTheLastColon) {
  EXPECT_EQ(parse_pick("element:window:7:0/1/2"), (Pick{"window:7", "0/1/2"}));
  EXPECT_EQ(parse_pick("element:window:7:"), (Pick{"window:7", ""}));
  EXPECT_EQ(parse_pick("element:window:12:3:4"), (Pick{"window:12:3", "4"}));
  EXPECT_FALSE(parse_pick("element:window:7"));
  EXPECT_FALSE(parse_pick("element:display:1:0"));
  EXPECT_FALSE(parse_pick("window:7:0"));
  EXPECT_FALSE(parse_pick("element:"));
}

TEST(ScrollArea, PixelsAreRoundedHalfAwayAndTheShareInsideDecidesAnAxRun) {
  EXPECT_EQ(pixel_rect({0.25, 0.5, 0.5, 0.25}, 1000, 800), (image::PixelRect{250, 400, 500, 200}));
  EXPECT_EQ(pixel_rect({-1, -1, 3, 3}, 10, 10), (image::PixelRect{0, 0, 10, 10}));
  EXPECT_EQ(pixel_rect({0.0005, 0, 0.001, 1}, 1000, 10), (image::PixelRect{1, 0, 1, 10}));
  EXPECT_FALSE(pixel_rect({0.5, 0.5, 0, 0.2}, 1000, 800));
  EXPECT_FALSE(pixel_rect({1, 0, 0.5, 1}, 1000, 800));

  const Rect frame{0, 0, 100, 100};
  EXPECT_DOUBLE_EQ(share_inside({0, 21, 100, 100}, frame), 0.79);
  EXPECT_DOUBLE_EQ(share_inside({0, 20, 100, 100}, frame), 0.8);
  EXPECT_DOUBLE_EQ(share_inside({10, 10, 20, 20}, frame), 1);
  EXPECT_EQ(share_inside({200, 0, 10, 10}, frame), 0);
  EXPECT_EQ(share_inside({0, 0, 0, 10}, frame), 0);
}

TEST(ScrollSteps, WheelStepsRoundAndTheRateAimsAtThreeQuartersOfTheArea) {
  EXPECT_EQ(wheel_lines(2.5), 3);
  EXPECT_EQ(wheel_lines(1.4), 1);
  EXPECT_EQ(wheel_lines(0.2), 1);

  AdaptiveStep step{3.0, 1.0, 40.0, std::nullopt};
  step.learn(60, 3, 0.75 * 800);
  EXPECT_EQ(step.rate, 20);
  EXPECT_EQ(step.step, 6);
  step.learn(120, 6, 600);
  EXPECT_EQ(step.rate, 20);
  EXPECT_EQ(step.step, 12);

  // After an overshoot the step stays under the one that overshot, however far the rate aims.
  EXPECT_TRUE(step.shrink());
  EXPECT_EQ(step.step, 6);
  step.learn(120, 6, 600);
  EXPECT_DOUBLE_EQ(step.step, 9.6);

  AdaptiveStep small{1.5, 1.0, 40.0, std::nullopt};
  EXPECT_TRUE(small.shrink());
  EXPECT_EQ(small.step, 1.0);
  EXPECT_FALSE(small.shrink());
}

TEST(ScrollRunning, OneRunAtATimeAndNoHintWhileStopping) {
  Running running;
  EXPECT_FALSE(running.progress());
  ASSERT_TRUE(running.claim(Method::manual, std::nullopt, 400));
  EXPECT_FALSE(running.claim(Method::automatic, std::nullopt, 300));
  auto progress = running.progress().value();
  EXPECT_EQ(progress.max_tiles, 200);
  EXPECT_EQ(progress.hint, Hint::scroll);
  EXPECT_EQ(progress.rows, 400);
  EXPECT_EQ(json::write(progress),
            R"({"method":"manual","area":null,"tiles":1,"maxTiles":200,"rows":400,"position":null,"quality":null,)"
            R"("stickyTop":0,"stickyBottom":0,"hint":"scroll","stopping":false})");

  EXPECT_FALSE(running.set_hint(Hint::scroll));
  EXPECT_TRUE(running.set_hint(Hint::too_far));
  running.cancel();
  progress = running.progress().value();
  EXPECT_TRUE(progress.stopping);
  EXPECT_EQ(progress.hint, std::nullopt);
  running.release();
  EXPECT_FALSE(running.progress());
  running.cancel();
  EXPECT_FALSE(running.stopping());

  ASSERT_TRUE(running.claim(Method::ax, "Scrollable area", 300));
  EXPECT_EQ(running.progress()->max_tiles, 40);
  EXPECT_EQ(running.progress()->hint, std::nullopt);
}

/// The guides and controls-panel states that a run sent, in order.
class SeenUi final : public ScrollUi {
 public:
  void show_outline(const std::string&, const Guide& guide) override { guides.push_back(guide); }
  void update_guide(const Guide& guide) override {
    if (guides.empty() || !(guides.back() == guide)) guides.push_back(guide);
  }
  void hide_outline() override {}
  void pin_controls(const std::string&) override {}
  void unpin_controls() override {}
  void push_controls() override {
    if (auto progress = running->progress()) pushed.push_back(*progress);
    if (on_push) on_push(pushed.size());
  }

  Running* running = nullptr;
  std::vector<Guide> guides;
  std::vector<Progress> pushed;
  std::function<void(std::size_t)> on_push;
};

/// A scrolled view of a page that moves by a fixed number of rows a wheel line, and by the bar's share of its length.
class PageHands final : public Hands {
 public:
  explicit PageHands(Page shown, std::uint32_t rows_per_line = 20) : view(shown), rows_per_line(rows_per_line) {}

  std::uint32_t last_offset() const { return view.rows - view.window(); }
  image::RgbaImage tile() const { return view.tile(offset); }

  bool wheel(int x, int y, int lines) override {
    at = {x, y};
    if (lines < 0) ++turned_back;
    const long moved = static_cast<long>(offset) + static_cast<long>(lines) * rows_per_line;
    offset = static_cast<std::uint32_t>(std::clamp<long>(moved, 0, last_offset()));
    return true;
  }
  void move_pointer(int x, int y) override { at = {x, y}; }
  bool set_bar(double value) override {
    bar = value;
    offset = static_cast<std::uint32_t>(std::lround(value * last_offset()));
    return true;
  }
  bool page(bool down) override {
    pages.push_back(down);
    return pages_work;
  }

  Page view;
  std::uint32_t rows_per_line;
  std::uint32_t offset = 0;
  double bar = 0;
  std::pair<int, int> at{-1, -1};
  std::vector<bool> pages;
  bool pages_work = false;
  int turned_back = 0;
};

class ScrollLoops : public ::testing::Test {
 protected:
  ScrollLoops() { ui.running = &running; }

  /// Each sleep moves the clock on by `tick`, or by what was asked when it is zero.
  Pace pace(Duration tick = {}) {
    return {clock, [this, tick](Duration pause) { clock.advance(tick == Duration{} ? pause : tick); }};
  }

  Loop loop(const Page& page, std::function<Result<image::RgbaImage>()> grab, Duration tick = {}) {
    return {pace(tick), ui, running, std::move(grab), Rect{0, 0, 1, 1}, page.height};
  }

  stitch::Stitch start(const image::RgbaImage& first, Method method) {
    EXPECT_TRUE(running.claim(method, std::nullopt, first.height));
    return *stitch::Stitch::bounded(first, 24'000'000);
  }

  testing::ManualClock clock;
  Running running;
  SeenUi ui;
  std::uint32_t stitch_tiles = 1;
};

TEST_F(ScrollLoops, AutoStitchesAFinitePageWholeAndScrollsItBack) {
  PageHands hands(Page{.width = 120, .height = 400, .header = 40, .footer = 20, .rows = 2000});
  Loop run = loop(hands.view, [&] { return hands.tile(); });
  auto stitch = start(hands.tile(), Method::automatic);
  Driver driver = Auto{.centre_x = 60, .centre_y = 200, .pointer = std::pair(5, 7)};

  EXPECT_EQ(drive(run, stitch, driver, hands), Stop::end);
  EXPECT_EQ(hands.offset, hands.last_offset());
  restore(driver, hands, run.pace);
  EXPECT_EQ(hands.offset, 0);
  EXPECT_EQ(std::get<Auto>(driver).net_lines, 0);
  EXPECT_EQ(hands.at, std::pair(5, 7));

  const Progress last = ui.pushed.back();
  EXPECT_EQ(last.tiles, stitch.tiles());
  EXPECT_EQ(last.rows, 40 + 2000 + 20);
  EXPECT_EQ(last.sticky_top, 40);
  EXPECT_EQ(last.sticky_bottom, 20);
  EXPECT_EQ(last.position, std::nullopt);
  EXPECT_GT(last.quality.value(), 0.75);
  EXPECT_EQ(ui.guides.back(), (Guide{.region = {0, 0, 1, 1}, .sticky_top = 10, .sticky_bottom = 5}));
  EXPECT_EQ(std::move(stitch).finish().image, hands.view.whole());
}

TEST_F(ScrollLoops, AStepThatOvershotIsNotAimedAtAgain) {
  // A quarter of the area is a fixed header: three quarters of the area is further than its 300 scrolling rows allow
  // a shift to go, so the step that the rate aims at overshoots.
  PageHands hands(Page{.width = 120, .height = 400, .header = 100, .footer = 0, .rows = 3000}, 40);
  Loop run = loop(hands.view, [&] { return hands.tile(); });
  auto stitch = start(hands.tile(), Method::automatic);
  Driver driver = Auto{};

  EXPECT_EQ(drive(run, stitch, driver, hands), Stop::end);
  EXPECT_EQ(hands.turned_back, 1);
  EXPECT_EQ(wheel_lines(std::get<Auto>(driver).step.step), 6);
  EXPECT_EQ(std::move(stitch).finish().image, hands.view.whole());
}

TEST_F(ScrollLoops, AnAxBarRunEndsWhenTheBarReachesItsEndAndPutsItBack) {
  PageHands hands(Page{.width = 120, .height = 300, .header = 0, .footer = 0, .rows = 900});
  hands.set_bar(0.25);
  Loop run = loop(hands.view, [&] { return hands.tile(); });
  auto stitch = start(hands.tile(), Method::ax);
  Driver driver = AxBar{.start = 0.25, .current = 0.25};

  EXPECT_EQ(drive(run, stitch, driver, hands), Stop::end);
  EXPECT_EQ(ui.pushed.back().position, 1.0);
  restore(driver, hands, run.pace);
  EXPECT_EQ(hands.bar, 0.25);
  // From where the bar stood to the end of the page.
  EXPECT_EQ(std::move(stitch).finish().image.height, 900 - 150);
}

TEST_F(ScrollLoops, StillContentEndsAfterThreeRoundsAndABarAtItsEndAfterOne) {
  PageHands hands(Page{.width = 120, .height = 300, .header = 0, .footer = 0, .rows = 300});
  Loop run = loop(hands.view, [&] { return hands.tile(); });
  {
    auto stitch = start(hands.tile(), Method::automatic);
    Driver driver = Auto{};
    const Instant began = clock.now();
    EXPECT_EQ(drive(run, stitch, driver, hands), Stop::end);
    EXPECT_EQ(stitch.tiles(), 1);
    EXPECT_EQ(std::get<Auto>(driver).net_lines, 0);
    // Each still round waits 0.4 s before it believes the picture.
    EXPECT_GE(clock.now() - began, 1200ms);
    running.release();
  }
  auto stitch = start(hands.tile(), Method::ax);
  Driver driver = AxBar{.start = 1, .current = 1};
  const Instant began = clock.now();
  EXPECT_EQ(drive(run, stitch, driver, hands), Stop::end);
  EXPECT_LT(clock.now() - began, 800ms);
}

TEST_F(ScrollLoops, AnEndlessPageStopsAtFortyTilesOrThirtySeconds) {
  PageHands hands(Page{.width = 120, .height = 300, .header = 0, .footer = 0, .rows = 1'000'000});
  {
    Loop run = loop(hands.view, [&] { return hands.tile(); });
    auto stitch = start(hands.tile(), Method::automatic);
    Driver driver = Auto{};
    EXPECT_EQ(drive(run, stitch, driver, hands), Stop::limit);
    EXPECT_EQ(stitch.tiles(), 40);
    restore(driver, hands, run.pace);
    EXPECT_EQ(hands.offset, 0);
    running.release();
  }
  // A second a poll: each round takes one, so time runs out first.
  Loop slow = loop(hands.view, [&] { return hands.tile(); }, 1s);
  auto stitch = start(hands.tile(), Method::automatic);
  Driver driver = Auto{};
  EXPECT_EQ(drive(slow, stitch, driver, hands), Stop::limit);
  EXPECT_EQ(stitch.tiles(), 31);
}

TEST_F(ScrollLoops, StoppingEndsTheRunAtTheNextRoundWithWhatItHad) {
  PageHands hands(Page{.width = 120, .height = 300, .header = 0, .footer = 0, .rows = 5000});
  ui.on_push = [&](std::size_t pushes) {
    if (pushes == 3) running.cancel();
  };
  Loop run = loop(hands.view, [&] { return hands.tile(); });
  auto stitch = start(hands.tile(), Method::automatic);
  Driver driver = Auto{};
  EXPECT_EQ(drive(run, stitch, driver, hands), Stop::cancelled);
  EXPECT_EQ(stitch.tiles(), 4);
  EXPECT_TRUE(running.progress()->stopping);
}

TEST_F(ScrollLoops, AStepCutShortByStoppingIsStillScrolledBack) {
  PageHands hands(Page{.width = 120, .height = 300, .header = 0, .footer = 0, .rows = 5000});
  // The page shows each move one look late, as a real one takes a while to paint.
  std::uint32_t shown = 0;
  Loop run = loop(hands.view, [&] {
    if (shown != hands.offset && stitch_tiles >= 3) running.cancel();
    auto tile = hands.view.tile(shown);
    shown = hands.offset;
    return Result<image::RgbaImage>(std::move(tile));
  });
  auto stitch = start(hands.tile(), Method::automatic);
  ui.on_push = [&](std::size_t) { stitch_tiles = stitch.tiles(); };
  Driver driver = Auto{};
  EXPECT_EQ(drive(run, stitch, driver, hands), Stop::cancelled);
  EXPECT_EQ(stitch.tiles(), 3);
  EXPECT_GT(hands.offset, 0);
  restore(driver, hands, run.pace);
  EXPECT_EQ(hands.offset, 0);
}

TEST_F(ScrollLoops, ContentThatCantBeFollowedIsLostAndScrolledBack) {
  {
    // Every line jumps further than the area is high: nothing overlaps, however small the step.
    PageHands hands(Page{.width = 120, .height = 300, .header = 0, .footer = 0, .rows = 100'000}, 400);
    Loop run = loop(hands.view, [&] { return hands.tile(); });
    auto stitch = start(hands.tile(), Method::automatic);
    Driver driver = Auto{};
    EXPECT_EQ(drive(run, stitch, driver, hands), Stop::lost);
    EXPECT_EQ(std::get<Auto>(driver).step.step, 1.0);
    restore(driver, hands, run.pace);
    EXPECT_EQ(hands.offset, 0);
    running.release();
  }
  PageHands hands(Page{.width = 120, .height = 300, .header = 0, .footer = 0, .rows = 1000});
  Loop run = loop(hands.view, [&] { return hands.tile(); });
  auto stitch = start(hands.tile(), Method::ax);
  Driver driver = AxPages{};
  EXPECT_EQ(drive(run, stitch, driver, hands), Stop::lost);
  EXPECT_THAT(hands.pages, ElementsAre(true));
  restore(driver, hands, run.pace);
  EXPECT_THAT(hands.pages, ElementsAre(true));
}

TEST_F(ScrollLoops, ManualRunsGuideTheOperatorAndPushWhatHoldsStill) {
  PageHands hands(Page{.width = 120, .height = 400, .header = 0, .footer = 0, .rows = 20'000});
  // Where the operator has scrolled at each look, the last one held.
  std::deque<std::uint32_t> script{5, 300, 100, 1500, 400, 400, 400, 400};
  Loop run = loop(hands.view, [&] {
    if (script.size() > 1) {
      hands.offset = script.front();
      script.pop_front();
    } else {
      hands.offset = script.front();
    }
    return Result<image::RgbaImage>(hands.tile());
  });
  auto stitch = start(hands.view.tile(0), Method::manual);
  ui.on_push = [&](std::size_t) {
    if (stitch.tiles() == 3) running.cancel();
  };
  EXPECT_EQ(wait_out(run, stitch), Stop::cancelled);

  std::vector<std::optional<Hint>> hints;
  for (const Progress& progress : ui.pushed) {
    if (hints.empty() || hints.back() != progress.hint) hints.push_back(progress.hint);
  }
  EXPECT_THAT(hints, ElementsAre(std::nullopt, Hint::too_far_back, Hint::too_far, std::nullopt));
  const auto go = [&](std::size_t look) { return ui.guides.at(look).go; };
  EXPECT_EQ(go(0), "down");  // 5 rows on: keep scrolling
  EXPECT_EQ(ui.guides.at(0).covered, 99);
  EXPECT_EQ(go(1), "hold");  // 300 of 400 rows on: pushed at once
  EXPECT_EQ(ui.guides.at(1).covered, 25);
  EXPECT_EQ(go(2), "down");  // back above the captured end
  EXPECT_EQ(ui.guides.at(2).covered_from, "bottom");
  EXPECT_EQ(ui.guides.at(2).covered, 50);
  EXPECT_EQ(go(3), "up");  // too far to join
  EXPECT_EQ(ui.guides.at(3).covered, std::nullopt);
  EXPECT_EQ(go(4), "down");
  EXPECT_EQ(ui.guides.at(4).covered, 75);
  // 100 rows on is held for 250 ms before it is pushed: three looks 150 ms apart.
  EXPECT_EQ(stitch.tiles(), 3);
  EXPECT_TRUE(script.size() == 1);
  EXPECT_EQ(std::move(stitch).finish().image.height, 400 + 300 + 100);
}

TEST_F(ScrollLoops, AManualRunEndsAfterFiveMinutes) {
  PageHands hands(Page{.width = 120, .height = 300, .header = 0, .footer = 0, .rows = 300});
  Loop run = loop(hands.view, [&] { return hands.tile(); }, 10s);
  auto stitch = start(hands.tile(), Method::manual);
  const Instant began = clock.now();
  EXPECT_EQ(wait_out(run, stitch), Stop::limit);
  EXPECT_EQ(clock.now() - began, 300s);
  EXPECT_EQ(ui.pushed.size(), 0);
}

TEST(ScrollShot, ItsFilesHoldTheTallPictureAsTheCaptureAndAsItsSource) {
  const image::RgbaImage tall = Page{.width = 50, .height = 100, .rows = 400}.whole();
  const Shot shot{
      .stitched = {.image = tall},
      .app = "Notes",
      .captured_at = WallTime(std::chrono::milliseconds(1'767'225'600'123) + std::chrono::microseconds(456)),
      .scale = 2};
  const auto files = shot.into_files("display:1").value();
  EXPECT_EQ(image::decode_rgba_png(files.flattened_png), tall);
  EXPECT_EQ(files.base_png, files.flattened_png);
  ASSERT_TRUE(files.edit_source);
  EXPECT_EQ(files.edit_source->frame_png, files.flattened_png);
  EXPECT_EQ(files.edit_source->source_id, "display:1");
  EXPECT_EQ(files.edit_source->height, tall.height);
  EXPECT_FALSE(files.edit_source->area);
  EXPECT_EQ(files.sidecar.frame.size_px, (std::array<std::uint32_t, 2>{50, tall.height}));
  EXPECT_EQ(files.sidecar.frame.scale, 2);
  EXPECT_EQ(files.sidecar.context.captured_at, "2026-01-01T00:00:00.123Z");
  EXPECT_EQ(files.sidecar.context.app, "Notes");
  EXPECT_TRUE(files.sidecar.annotations.empty());
}

}  // namespace
}  // namespace velnor::shots::scroll_shot
