#include <unistd.h>

#include "capture/geometry.hpp"
#include "capture/regions/offered.hpp"
#include "capture/regions/windows.hpp"
#include "capture/support/fake_desktop.hpp"
#include "support/testing.hpp"

namespace velnor::capture::regions {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr Rect kDisplay{0, 0, 1000, 1000};

Window window_at(Rect bounds, std::uint32_t number = 1) { return {.bounds = bounds, .number = number}; }

std::vector<std::string> ids_of(const std::vector<CropRegion>& regions) {
  std::vector<std::string> ids;
  for (const auto& region : regions) ids.push_back(region.id);
  return ids;
}

TEST(OnscreenWindows, OnlyOthersOrdinaryWindowsOnScreenByTheirFrames) {
  constexpr int kOwnPid = 7;
  const platform::WindowInfo base{
      .number = 1, .pid = 8, .bounds = {10, 30, 100, 100}, .frame = {10, 0, 100, 130}, .on_screen = true};
  std::vector<platform::WindowInfo> all(6, base);
  all[1].pid = kOwnPid;
  all[2].layer = platform::WindowLayer::popup;
  all[3].alpha = 0.01;
  all[4].on_screen = false;
  all[5].frame.width = 0;
  all[0].app = "Editor";
  all[0].title = "notes.txt";
  for (int i = 0; i < 70; ++i) all.push_back(base);

  const auto kept = ordinary_windows(all, kOwnPid);
  ASSERT_EQ(kept.size(), kMostWindows);
  EXPECT_EQ(kept[0], (Window{"Editor", "notes.txt", {10, 0, 100, 130}, 1, 8}));
  EXPECT_EQ(kept[1].owner, std::nullopt);
}

TEST(CoveredIn, EachWindowThatMeetsTheRectangleWithWhatIsInFrontOfIt) {
  std::vector windows{window_at({-50, 0, 100, 100}, 1), window_at({2000, 0, 100, 100}, 2),
                      window_at({0, 0, 500, 500}, 3)};
  windows[0].name = windows[0].owner = "Same";
  windows[2].name = "Only a title";
  const auto met = covered_in(kDisplay, windows);
  ASSERT_EQ(met.size(), 2);
  EXPECT_EQ(met[0].app, "Same");
  EXPECT_EQ(met[0].title, std::nullopt);
  EXPECT_EQ(met[0].clip, (Rect{0, 0, 50, 100}));
  EXPECT_THAT(met[0].above, IsEmpty());
  EXPECT_EQ(met[1].app, "Only a title");
  EXPECT_EQ(met[1].number, 3);
  EXPECT_THAT(met[1].above, ElementsAre(Rect{0, 0, 50, 100}));
  EXPECT_THAT(covered_in({0, 0, 0, 10}, windows), IsEmpty());
}

TEST(WindowRegions, AWindowMustBeLargeMostlyHereAndVisibleEnough) {
  const struct {
    const char* name;
    std::vector<Rect> front;
    Rect window;
    bool offered;
  } cases[] = {
      {"96 points square", {}, {10, 10, 96, 96}, true},
      {"95.9 points wide", {}, {10, 10, 95.9, 96}, false},
      {"half on the display", {}, {900, 0, 200, 200}, true},
      {"49 % on the display", {}, {902, 0, 200, 200}, false},
      {"40 % visible", {{0, 0, 300, 500}}, {0, 0, 500, 500}, true},
      {"39 % visible", {{0, 0, 305, 500}}, {0, 0, 500, 500}, false},
      {"visible between two in front", {{0, 0, 250, 500}, {350, 0, 150, 500}}, {0, 0, 500, 500}, false},
  };
  for (const auto& [name, front, window, offered] : cases) {
    std::vector<Window> windows;
    for (const Rect& rect : front) windows.push_back(window_at(rect, 9));
    windows.push_back(window_at(window, 1));
    const auto ids = ids_of(window_regions(kDisplay, windows));
    EXPECT_EQ(std::ranges::count(ids, "window:1"), offered ? 1 : 0) << name;
  }
}

TEST(WindowRegions, AreFractionsOfTheDisplayWithoutNearCopies) {
  constexpr Rect kWide{-100000, 100, 100000, 100000};
  std::vector windows{window_at({-100000, 100, 400, 400}, 1), window_at({-99550, 100, 400, 400}, 2),
                      window_at({-99000, 100, 400, 400}, 3)};
  windows[0].owner = "Terminal";
  windows[0].name = "~";
  const auto regions = window_regions(kWide, windows);
  EXPECT_THAT(ids_of(regions), ElementsAre("window:1", "window:3"));
  EXPECT_EQ(regions[0], (CropRegion{.id = "window:1",
                                    .kind = RegionKind::window,
                                    .app = "Terminal",
                                    .title = "~",
                                    .rect = {0, 0, 0.004, 0.004}}));
  EXPECT_EQ(regions[1].app, "Window");
  EXPECT_EQ(json::write(regions[1]),
            R"({"id":"window:3","kind":"window","app":"Window","x":0.01,"y":0.0,"width":0.004,"height":0.004})");
}

TEST(WindowRegions, AtMostTwelve) {
  std::vector<Window> windows;
  for (std::uint32_t i = 0; i < 14; ++i) windows.push_back(window_at({100.0 * i, 0, 100, 100}, i));
  EXPECT_EQ(window_regions({0, 0, 2000, 1000}, windows).size(), kMostWindowRegions);
}

TEST(ForDisplay, ReadsTheDisplayAndTheWindowsOfOthers) {
  testing::FakeDisplays displays;
  testing::FakeWindows windows;
  displays.all = {{1, {0, 0, 1000, 500}, 1000, true}, {2, {1000, 0, 1000, 500}, 1000}};
  windows.add(4, {1100, 0, 500, 250});
  windows.add(5, {1100, 0, 500, 250}).pid = getpid();
  const Geometry geometry(displays, windows);

  const auto regions = for_display(geometry, "display:2");
  ASSERT_EQ(regions.size(), 1);
  EXPECT_EQ(regions[0].rect, (Rect{0.1, 0, 0.5, 0.5}));
  EXPECT_THAT(for_display(geometry, "display:1"), IsEmpty());
  EXPECT_THAT(for_display(geometry, "display:3"), IsEmpty());
}

TEST(WindowNames, OnlyForAWindowIdOfAWindowOnScreen) {
  std::vector windows{window_at({}, 4), window_at({}, 5)};
  windows[0].owner = "Files";
  windows[0].name = "Home";
  windows[1].name = "Lonely";
  EXPECT_EQ(window_names(windows, "window:4"), (WindowNames{"Files", "Home"}));
  EXPECT_EQ(window_names(windows, "window:+5"), (WindowNames{"Lonely", std::nullopt}));
  for (const char* source : {"window:-4", "window:", "window:4x", "window:6", "display:4", "4"}) {
    EXPECT_EQ(window_names(windows, source), std::nullopt) << source;
  }
}

UiNode node(std::string id, std::string role, std::array<std::int64_t, 4> bbox, std::vector<UiNode> children = {}) {
  return {.id = std::move(id), .role = std::move(role), .bbox = bbox, .children = std::move(children)};
}

TEST(Elements, PageAreasFirstThenScrollAreasThatShowEnough) {
  UiNode covered_page = node("page", "AXWebArea", {0, 0, 800, 600}, {node("inner", "AXScrollArea", {0, 0, 400, 300})});
  covered_page.covered = true;
  UiNode labelled = node("list", "AXScrollArea", {-100, 500, 600, 600}, {node("row", "AXRow", {0, 0, 10, 1000})});
  labelled.label = "  Messages ";
  const UiPass pass{.windows = {{.id = "w1",
                                 .app = "Mail",
                                 .root = node("root", "AXWindow", {0, 0, 1000, 1000},
                                              {covered_page, labelled, node("thin", "AXScrollArea", {0, 0, 59, 500}),
                                               node("web", "AXWebArea", {100, 100, 500, 400})})}}};

  const auto regions = elements(pass, 1000, 1000);
  EXPECT_THAT(ids_of(regions), ElementsAre("element:w1:web", "element:w1:inner", "element:w1:list"));
  EXPECT_EQ(regions[0].app, "Page content");
  EXPECT_EQ(regions[0].title, "Mail");
  EXPECT_EQ(regions[0].role, "AXWebArea");
  EXPECT_EQ(regions[0].rect, (Rect{0.1, 0.1, 0.5, 0.4}));
  EXPECT_EQ(regions[2].app, "Scrollable area");
  EXPECT_EQ(regions[2].title, "Messages");
  EXPECT_EQ(regions[2].rect, (Rect{0, 0.5, 0.5, 0.5}));
  EXPECT_THAT(elements(pass, 0, 1000), IsEmpty());
}

TEST(Elements, ScrollWhenTheContentIsMuchTallerThanWhatShows) {
  for (const auto& [content, scrolls] : {std::pair{1000, true}, {661, true}, {660, false}, {640, false}}) {
    const UiPass pass{.windows = {{.id = "w",
                                   .root = node("area", "AXWebArea", {0, 0, 500, 600},
                                                {node("text", "AXGroup", {0, -200, 500, content})})}}};
    EXPECT_EQ(elements(pass, 1000, 1000).at(0).scrolls, scrolls) << content;
  }
}

TEST(Elements, AtMostSix) {
  UiWindow window{.id = "w", .root = node("root", "AXWindow", {0, 0, 1000, 1000})};
  for (int i = 0; i < 7; ++i) window.root.children.push_back(node(std::to_string(i), "AXScrollArea", {0, 0, 500, 500}));
  EXPECT_EQ(elements({.windows = {window, window}}, 1000, 1000).size(), kMostElementRegions);
}

TEST(StoredRegions, KeepTheirRectanglesAndNameThemselves) {
  const Rect rect{0.1, 0.2, 0.3, 0.4};
  EXPECT_EQ(saved({"a1", " \t", "#f00", rect}),
            (CropRegion{.id = "saved:a1", .kind = RegionKind::saved, .app = "Saved area", .rect = rect}));
  EXPECT_EQ(saved({"a2", " Top ", "#f00", rect}).app, " Top ");
  EXPECT_EQ(json::write(recent(rect)),
            R"({"id":"recent","kind":"recent","app":"Last area","x":0.1,"y":0.2,"width":0.3,"height":0.4})");
  EXPECT_EQ(original(rect),
            (CropRegion{.id = "original", .kind = RegionKind::original, .app = "Original area", .rect = rect}));
}

}  // namespace
}  // namespace velnor::capture::regions
