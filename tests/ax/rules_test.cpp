#include <limits>

#include "ax/actions.hpp"
#include "ax/arrangement.hpp"
#include "ax/node.hpp"
#include "ax/paths.hpp"
#include "ax/screen.hpp"
#include "ax/scroll.hpp"
#include "ax/ui_pass_trim.hpp"
#include "support/testing.hpp"

namespace velnor::ax {
namespace {

using platform::WindowInfo;
using protocol::AxNode;
using ::testing::ElementsAre;

TEST(Nodes, NumbersAreShort) {
  const std::pair<double, const char*> cases[] = {{3, "3"},
                                                  {-12, "-12"},
                                                  {0.125, "0.125"},
                                                  {0.33333, "0.3333"},
                                                  {1e15, "1000000000000000"},
                                                  {100.00001, "100"},
                                                  {1e20, "100000000000000000000"}};
  for (const auto& [number, text] : cases) EXPECT_EQ(format_number(number), text);
}

TEST(Nodes, LabelFallsBackToTheDescriptionAndThenTheValue) {
  std::string accents;
  for (int i = 0; i < 128; ++i) accents += "é";
  AxInfo info;
  EXPECT_EQ(to_node(info, "").role, "AXUnknown");
  EXPECT_EQ(to_node(info, "").label, std::nullopt);
  info.value = accents;
  EXPECT_EQ(to_node(info, "").label, accents);
  info.value = accents + "x";
  EXPECT_EQ(to_node(info, "").label, accents + "…");
  info.description = "described";
  EXPECT_EQ(to_node(info, "").label, "described");
  info.title = "titled";
  EXPECT_EQ(to_node(info, "").label, "titled");
}

TEST(Actions, OnlyWellFormedNamesArePerformed) {
  for (const auto& name : {std::string("AXa"), "AX" + std::string(62, '9')}) EXPECT_TRUE(is_action_name(name));
  for (const auto& name : {std::string("AX"), std::string("AX-Foo"), std::string("AXé"), "AX" + std::string(63, 'a')}) {
    EXPECT_FALSE(is_action_name(name)) << name;
  }
}

TEST(Scrolling, SmallDeltasAddUpToPagesAndHugeOnesAreBounded) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const struct {
    double delta;
    int pages;
    double left;
  } steps[] = {{0.2, 0, 0.2},  {0.2, 0, 0.4},        {0.2, 1, 0.1},        {-1.2, -2, -0.1},
               {1e300, 16, 0}, {-kInfinity, -16, 0}, {std::nan(""), 0, 0}, {0.5, 1, 0}};
  double remainder = 0;
  for (const auto& [delta, pages, left] : steps) {
    EXPECT_EQ(take_pages(remainder, delta), pages) << delta;
    EXPECT_NEAR(remainder, left, 1e-9) << delta;
  }
}

TEST(ResolvingWindows, NeverTakesAnotherWindow) {
  const WindowInfo wanted{
      .bounds = {100, 120, 400, 300}, .frame = {98, 90, 404, 340}, .surface = {80, 100, 440, 340}, .title = "Mine"};
  const auto window = [](Rect frame, std::string title = "", bool active = false) {
    return AxInfo{.frame = frame, .active = active, .title = std::move(title)};
  };
  const AxInfo elsewhere = window({900, 100, 400, 300}, "Other", true);
  const struct {
    const char* name;
    std::vector<AxInfo> windows;
    std::optional<WindowMatch> match;
  } cases[] = {
      {"at the tolerance", {elsewhere, window({104, 116, 406, 294})}, WindowMatch{1}},
      {"beyond it", {elsewhere, window({105, 120, 400, 300})}, {}},
      {"with its title bar", {elsewhere, window(wanted.frame)}, WindowMatch{1}},
      {"with its shadow", {elsewhere, window(wanted.surface)}, WindowMatch{1}},
      {"in doubled units", {elsewhere, window({50, 60, 200, 150})}, WindowMatch{1, 2}},
      {"the only one", {elsewhere}, WindowMatch{0}},
      {"none", {}, {}},
      {"by title", {window(wanted.frame, "Other"), window(wanted.frame, "Mine")}, WindowMatch{1}},
      {"another in its place", {window(wanted.frame, "Other"), window({}, "Mine")}, {}},
      {"not the active twin", {window(wanted.frame, "Mine", true), window(wanted.frame, "Mine")}, WindowMatch{1}},
      {"twins", {window(wanted.frame, "Mine"), window(wanted.frame, "Mine")}, {}},
  };
  for (const auto& [name, windows, match] : cases) EXPECT_EQ(resolve_window(windows, wanted, false), match) << name;
}

constexpr Rect kDisplay{0, 0, 2000, 1000};

capture::regions::Window window_at(Rect bounds) { return {.bounds = bounds, .pid = 2}; }

TEST(Targets, AWindowMustBeLargeMostlyHereAndVisibleEnough) {
  const Rect cover{0, 0, 300, 400};
  const struct {
    Rect bounds;
    bool taken;
  } cases[] = {{{500, 0, 96, 96}, true},     {{500, 0, 95, 400}, false}, {{1800, 0, 400, 400}, true},
               {{1804, 0, 400, 400}, false}, {{0, 0, 400, 400}, true},   {{0, 0, 399, 400}, false}};
  for (const auto& [bounds, taken] : cases) {
    EXPECT_EQ(choose_targets(kDisplay, {window_at(cover), window_at(bounds)}).size(), taken ? 2 : 1)
        << json::write(bounds);
  }
}

TEST(Targets, OnlyTheFirstSixCount) {
  std::vector<capture::regions::Window> windows;
  for (int i = 0; i < 7; ++i) {
    windows.push_back(window_at({200.0 * i, -10, 200, 200}));
    windows.back().number = i + 1;
  }
  windows[0].name = "Untitled";
  windows[1].name = windows[1].owner = "Editor";

  const auto targets = choose_targets(kDisplay, windows);
  ASSERT_EQ(targets.size(), 6);
  EXPECT_EQ(targets[0].app, "Untitled");
  EXPECT_EQ(targets[0].pid, 2);
  EXPECT_EQ(targets[1].title, std::nullopt);
  EXPECT_THAT(targets[1].occluders, ElementsAre(Rect{0, 0, 200, 190}));
  EXPECT_EQ(targets[2].app, "Window");
  EXPECT_EQ(targets[5].source, "window:6");
}

UiNode box_node(std::string id, PixelBox bbox, std::vector<UiNode> children = {}) {
  return {.id = std::move(id), .role = "AXGroup", .bbox = bbox, .children = std::move(children)};
}

TEST(UiPassTrim, ACropKeepsWhatMeetsItMovedToItsCorner) {
  const UiPass pass{
      .engine = "atspi",
      .windows = {{.id = "w",
                   .app = "Files",
                   .bbox = {0, 0, 400, 300},
                   .root = box_node("root", {0, 0, 50, 50},
                                    {box_node("partly", {90, 100, 40, 20}), box_node("flat", {120, 120, 0, 10}),
                                     box_node("far", {350, 250, 10, 10})})}}};
  const auto cropped = pass_in_crop(pass, {100, 100, 200, 100}).value();
  const UiWindow& window = cropped.windows.at(0);
  EXPECT_EQ(window.bbox, (PixelBox{-100, -100, 400, 300}));
  EXPECT_TRUE(window.root.covered);
  ASSERT_EQ(window.root.children.size(), 1);
  EXPECT_EQ(window.root.children[0].bbox, (PixelBox{-10, 0, 40, 20}));
  EXPECT_FALSE(window.root.children[0].covered);
  EXPECT_EQ(pass_in_crop(pass, {0, 200, 10, 10}), std::nullopt);
  const PixelBox huge{std::numeric_limits<std::int64_t>::min(), 0, std::numeric_limits<std::int64_t>::max(), 10};
  EXPECT_EQ(node_in_crop(box_node("n", huge, {box_node("c", {5, 0, 1, 1})}), {5, 0, 1, 1}).value().bbox[0],
            std::numeric_limits<std::int64_t>::min());
}

TEST(UiPassTrim, ARectangleTakesWhatItWhollyCovers) {
  const UiPass pass{
      .windows = {{.id = "w",
                   .root = box_node("root", {0, 0, 100, 100},
                                    {box_node("under", {10, 10, 20, 20}, {box_node("inner", {12, 12, 2, 2})}),
                                     box_node("beside", {25, 25, 20, 20})})}}};
  EXPECT_EQ(pass_outside(pass, {}), pass);
  const PixelBox flat[] = {{0, 0, 0, 100}};
  EXPECT_EQ(pass_outside(pass, flat), pass);
  const PixelBox mosaic[] = {{10, 10, 20, 20}};
  const auto kept = pass_outside(pass, mosaic).value();
  ASSERT_EQ(kept.windows.at(0).root.children.size(), 1);
  EXPECT_EQ(kept.windows[0].root.children[0].id, "beside");
  const PixelBox everything[] = {{0, 0, 100, 100}};
  EXPECT_EQ(pass_outside(pass, everything), std::nullopt);
}

TEST(KeepShowing, HiddenNodesStayOnlyForWhatTheyHold) {
  const protocol::Frame shown{500, 0, 10, 10}, under{0, 0, 10, 10}, off_display{-50, 0, 50, 10};
  const AxNode tree{.frame = under,
                    .children = {{.id = "under", .frame = under},
                                 {.id = "off", .frame = off_display},
                                 {.id = "empty"},
                                 {.id = "holder", .children = {{.frame = shown}}}}};
  const Rect cover[] = {{0, 0, 100, 100}};
  const auto kept = keep_showing(tree, kDisplay, cover).value();
  EXPECT_TRUE(kept.covered);
  ASSERT_EQ(kept.children.size(), 1);
  EXPECT_EQ(kept.children[0].id, "holder");
  EXPECT_FALSE(kept.children[0].covered);
}

TEST(Layouts, OnlyFreeStandingMovesAreShifts) {
  const Layout::Entry still{2, {500, 0, 100, 100}};
  const Layout before{{{1, {0, 0, 100, 100}}, still}};
  const Layout moved{{{1, {400, -5, 100, 100}}, still}};
  EXPECT_THAT(moved.shift_since(before).value(), ElementsAre(hub::WindowShift{1, 400, -5}));

  const Layout overlapping{{{1, {401, 0, 100, 100}}, still}};
  EXPECT_FALSE(before.shift_since(overlapping));
  const std::pair<const char*, Layout> others[] = {
      {"onto another", overlapping},
      {"too little", {{{1, {0.4, 0, 100, 100}}, still}}},
      {"resized", {{{1, {50, 0, 101, 100}}, still}}},
      {"hidden", {{{1, {50, 0, 100, 100}, false}, still}}},
      {"reordered", {{still, {1, {50, 0, 100, 100}}}}},
      {"closed", {{still}}},
  };
  for (const auto& [name, layout] : others) {
    EXPECT_FALSE(layout.shift_since(before)) << name;
    EXPECT_TRUE(layout.differs_from(before)) << name;
  }
  EXPECT_FALSE((Layout{{{1, {0.2, 0, 100, 100}}, still}}.differs_from(before)));
}

}  // namespace
}  // namespace velnor::ax
