#include "shell/capture_window.hpp"

#include "shell/capture_item.hpp"
#include "support/testing.hpp"

namespace velnor::shell::capture_window {
namespace {

TEST(CaptureWindow, TitlesNameTheTitleElseThePlaceholder) {
  struct Case {
    CaptureItem item;
    std::string title;
  };
  const Case cases[] = {
      {{"video", "", "  ", "Clip", "a"}, "Velnor Player - Clip"},
      {{"video", "", "", "", "a"}, "Velnor Player"},
      {{"image", "", " Standup notes ", "Clip", "a"}, "Velnor Editor - Standup notes"},
      {{"canvas", "", "", "", "a"}, "Velnor Editor"},
      {{"Video", "", "x", "", "a"}, "Velnor Editor - x"},
  };
  for (const auto& [item, title] : cases) EXPECT_EQ(window_title(item.kind, item_name(item)), title) << item.kind;
}

TEST(CaptureWindow, ALibraryCaptureOpensItsFileAtItsRevisionUnderItsTitleOrSuggestion) {
  struct Case {
    captures::Capture capture;
    CaptureItem item;
  };
  const auto capture = [](std::string id, std::string file, std::string title, std::optional<std::string> suggested,
                          captures::MediaType type, std::int64_t revision) {
    return captures::Capture{.id = std::move(id),
                             .file_name = std::move(file),
                             .title = std::move(title),
                             .suggested_title = std::move(suggested),
                             .media_type = type,
                             .revision = revision};
  };
  using captures::MediaType;
  const Case cases[] = {
      {capture("capture-1-a", "capture-1-a.mp4", "", std::nullopt, MediaType::video, 3),
       {"video", "velnor-media://files/capture-1-a/capture-1-a.mp4?v=3", "", "capture-1-a.mp4", "capture-1-a"}},
      {capture("c", "c.mp4", "Demo", " Standup ", MediaType::video, 0),
       {"video", "velnor-media://files/c/c.mp4?v=0", "Demo", "Standup", "c"}},
      {capture("c", "a b#?%.png", "", "  ", MediaType::image, 1),
       {"image", "velnor-media://files/c/a%20b%23%3F%25.png?v=1", "", "a b#?%.png", "c"}},
  };
  for (const auto& [from, item] : cases) EXPECT_EQ(item_of(from), item) << item.src;
}

TEST(CaptureWindow, TheHostOpensACaptureOverAPlayerButNeverOverTheEditor) {
  EXPECT_TRUE(host_may_replace(std::nullopt));
  EXPECT_TRUE(host_may_replace(CaptureItem{.kind = "video"}));
  EXPECT_FALSE(host_may_replace(CaptureItem{.kind = "image"}));
  EXPECT_FALSE(host_may_replace(CaptureItem{.kind = "canvas"}));
}

TEST(CaptureWindow, OpensAtItsFirstSizeOrItsRememberedFrameKeptOnTheScreen) {
  const Rect full_hd{0, 0, 1920, 1080};
  struct Case {
    std::optional<Rect> remembered;
    std::optional<Rect> screen;
    std::optional<Rect> placed;
  };
  const Case cases[] = {
      {std::nullopt, full_hd, Rect{240, 108, 1440, 864}},
      {std::nullopt, Rect{0, 0, 1280, 800}, Rect{128, 80, 1024, 640}},
      {std::nullopt, Rect{0, 0, 600, 400}, Rect{0, 0, 600, 400}},
      {std::nullopt, Rect{1920, 0, 2560, 1440}, Rect{1920 + 560, 260, 1440, 920}},
      {std::nullopt, std::nullopt, std::nullopt},
      {Rect{100, 100, 300, 200}, full_hd, Rect{100, 100, 720, 420}},
      {Rect{2500, 100, 800, 500}, full_hd, Rect{1120, 100, 800, 500}},
      {Rect{-50, -20, 3000, 2000}, full_hd, Rect{0, 0, 1920, 1080}},
      {Rect{2500, 100, 300, 200}, std::nullopt, Rect{2500, 100, 720, 420}},
  };
  for (const auto& [remembered, screen, placed] : cases) {
    EXPECT_EQ(placement(remembered, screen), placed) << (remembered ? json::write(*remembered) : "none");
  }
}

TEST(CaptureWindow, LeavesTheCapturesPanelInSightWhereTheScreenHasRoomBesideIt) {
  const Rect full_hd{0, 0, 1920, 1080};
  struct Case {
    Rect panel;
    Rect clear;
  };
  const Case cases[] = {
      // On the bottom edge, on the top edge, on the left: the window goes to the other side.
      {{580, 970, 760, 96}, {0, 0, 1920, 930}},
      {{580, 14, 760, 96}, {0, 150, 1920, 930}},
      {{14, 200, 220, 600}, {274, 0, 1646, 1080}},
      // Elsewhere: the whole screen.
      {{2000, 970, 760, 96}, full_hd},
      // In the middle, the wider side wins; with no side that takes the smallest window, the whole screen.
      {{600, 500, 700, 90}, {0, 0, 1920, 460}},
      {{0, 300, 1920, 500}, full_hd},
  };
  for (const auto& [panel, clear] : cases) EXPECT_EQ(clear_of(full_hd, panel), clear) << json::write(panel);
  // A first opening beside a panel on the bottom edge stays above it, title bar and all.
  const auto placed = placement(std::nullopt, clear_of(full_hd, {580, 970, 760, 96}));
  ASSERT_TRUE(placed);
  EXPECT_LE(placed->bottom() + 30, 970);
}

TEST(CaptureWindow, GeometryFilesReadAsAWholeRectangleOrNothing) {
  const Rect rect{240, 108, 1440, 864};
  const auto text = write_geometry(rect);
  EXPECT_EQ(
      text,
      "{\n  \"rect\": {\n    \"x\": 240.0,\n    \"y\": 108.0,\n    \"width\": 1440.0,\n    \"height\": 864.0\n  }\n}");
  EXPECT_EQ(read_geometry(text), rect);
  EXPECT_EQ(write_geometry(std::nullopt), "{\n  \"rect\": null\n}");
  for (const std::string_view refused :
       {R"({"rect": null})", "{}", R"({"rect": {"x": 1, "y": 2, "width": 3}})", "[]", "{", ""}) {
    EXPECT_EQ(read_geometry(refused), std::nullopt) << refused;
  }
  EXPECT_EQ(read_geometry(R"({"rect": {"x": 1, "y": 2, "width": 3, "height": 4, "z": 0}, "other": true})"),
            (Rect{1, 2, 3, 4}));
}

TEST(CaptureWindow, ItemsAndMenuStatesNeedEveryKeyAndTakeTheLastOfARepeat) {
  const auto item = json::read<CaptureItem>(R"({"kind": "video", "src": "s", "title": "t", "captureId": "a",
                                               "extra": 1})");
  ASSERT_TRUE(item) << item.error().text();
  EXPECT_EQ(*item, (CaptureItem{"video", "s", "t", "", "a"}));
  EXPECT_EQ(json::write(*item), R"({"kind":"video","src":"s","title":"t","placeholder":"","captureId":"a"})");
  const auto missing = json::read<CaptureItem>(R"({"kind": "video", "src": "s", "title": "t"})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "missing field `captureId`");
  const auto mistyped = json::read<CaptureItem>(R"({"kind": 1, "src": "s", "title": "t", "captureId": "a"})");
  EXPECT_FALSE(mistyped);

  std::string all = R"({"canDraft": true, "canUndo": false, "canRedo": false, "hasInk": false, "drawings": false,
                        "areas": false, "hasAreas": false, "reading": false, "canRead": false, "inspecting": false,
                        "canInspect": false, "atFit": true)";
  const auto lacking = json::read<EditorMenuState>(all + "}");
  ASSERT_FALSE(lacking);
  EXPECT_EQ(lacking.error().message(), "missing field `atMax`");
  const auto state =
      json::read<EditorMenuState>(all + R"(, "atMax": true, "atMax": false, "more": 1})", json::Repeats::last_wins);
  ASSERT_TRUE(state) << state.error().text();
  EXPECT_TRUE(state->can_draft);
  EXPECT_FALSE(state->at_max);
}

}  // namespace
}  // namespace velnor::shell::capture_window
