#include "base/base64.hpp"
#include "base/fsutil.hpp"
#include "image/png.hpp"
#include "shell/deeplink.hpp"
#include "shell/embedded.hpp"
#include "shell/hud_drag.hpp"
#include "shell/hud_shell.hpp"
#include "support/testing.hpp"

namespace velnor::shell::hud {
namespace {

using testing::must;

constexpr std::string_view kFull = R"({"edge": "top", "offset": 0.25, "collapsed": true, "hidden": false)";

std::string stored(std::string_view extra) { return fmt::format(R"({{"hud": {}{}}}}})", kFull, extra); }

TEST(HudLayouts, StoredFilesReadAsAWholeOrNotAtAll) {
  struct Case {
    std::string text;
    std::optional<FollowMode> follow;  // None when the file is refused.
  };
  const Case cases[] = {
      {stored(""), FollowMode::off},
      {stored(R"(, "follow": true)"), FollowMode::drawing},
      {stored(R"(, "follow": false)"), FollowMode::off},
      {stored(R"(, "follow": 2)"), FollowMode::always},
      {stored(R"(, "follow": "always")"), FollowMode::always},
      {stored(R"(, "follow": "drawing", "unknown": [1])"), FollowMode::drawing},
      {stored(R"(, "follow": 3)"), std::nullopt},
      {stored(R"(, "follow": -1)"), std::nullopt},
      {stored(R"(, "follow": "sometimes")"), std::nullopt},
      {stored(R"(, "follow": 1.5)"), std::nullopt},
      {stored(R"(, "edge": "left")"), std::nullopt},
      {R"({"hud": {"edge": "top", "collapsed": true, "hidden": false}})", std::nullopt},
      {"[]", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, follow] : cases) {
    const auto layouts = read_layouts(text);
    if (!follow) {
      EXPECT_TRUE(layouts.empty()) << text;
      continue;
    }
    ASSERT_EQ(layouts.size(), 1u) << text;
    const auto& layout = layouts.at("hud");
    EXPECT_EQ(layout.follow.mode, *follow) << text;
    EXPECT_EQ(layout, (HudLayout{"top", 0.25, true, false, false, std::nullopt, {*follow}})) << text;
  }
  const auto out_of_range = json::read<Follow>("7");
  ASSERT_FALSE(out_of_range);
  EXPECT_TRUE(out_of_range.error().message().starts_with("invalid value")) << out_of_range.error().message();
  const auto mismatch = json::read<Follow>(R"({"mode": 1})");
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().message(), "data did not match any variant of untagged enum LegacyOrMode");
}

TEST(HudLayouts, AreWrittenWithEveryKeyInOrder) {
  const Layouts layouts{{"controls-hud", default_layout(kControlsPanel)},
                        {"hud::captures", {"left", 12, false, true, true, "display:2", {FollowMode::drawing}}}};
  const auto text = write_layouts(layouts);
  EXPECT_EQ(text, R"({
  "controls-hud": {
    "edge": "",
    "offset": 0.0,
    "collapsed": false,
    "locked": false,
    "hidden": false,
    "display": null,
    "follow": "always"
  },
  "hud::captures": {
    "edge": "left",
    "offset": 12.0,
    "collapsed": false,
    "locked": true,
    "hidden": true,
    "display": "display:2",
    "follow": "drawing"
  }
})");
  EXPECT_EQ(read_layouts(text), layouts);
  EXPECT_EQ(write_layouts({}), "{}");
}

TEST(HudLayouts, KeysAndWhatAPageMayChange) {
  EXPECT_EQ(layout_key("hud", "captures"), "hud::captures");
  EXPECT_EQ(layout_key("hud", std::nullopt), "hud");
  EXPECT_TRUE(is_sub_panel("hud::captures"));
  EXPECT_FALSE(is_sub_panel("controls-hud"));

  const HudLayout parked{"top", 1, false, false, false, "display:2", {FollowMode::always}};
  const HudLayout page{"bottom", 9, true, true, true, "display:7", {FollowMode::off}};
  EXPECT_EQ(merged_layout(parked, page), (HudLayout{"bottom", 9, true, true, true, "display:2", {FollowMode::always}}));
  EXPECT_EQ(merged_layout(std::nullopt, page), page);
  EXPECT_EQ(default_layout("hud").follow.mode, FollowMode::off);
  EXPECT_EQ(default_layout("controls-hud").follow.mode, FollowMode::always);
}

TEST(HudPlacement, APinWinsThenTheAskedDisplayThenTheParkedOne) {
  using Id = std::optional<std::string>;
  struct Case {
    Id pin, asked, parked, chosen;
  };
  const Case cases[] = {
      {"display:2", "display:3", "display:5", "display:2"},
      {{}, "display:3", "display:5", "display:3"},
      {{}, {}, "display:5", "display:5"},
      {{}, {}, {}, {}},
      // The first present is the choice, even when it cannot be used.
      {{}, "window:42", "display:5", {}},
      {"display", "display:3", {}, {}},
      {{}, {}, "display:", "display:"},
  };
  for (const auto& [pin, asked, parked, chosen] : cases) {
    EXPECT_EQ(chosen_display(pin, asked, parked), chosen) << pin.value_or("-") << asked.value_or("-");
  }
  EXPECT_TRUE(follows_now(FollowMode::always, std::nullopt));
  EXPECT_FALSE(follows_now(FollowMode::drawing, std::nullopt));
  EXPECT_FALSE(follows_now(FollowMode::drawing, 1));
  EXPECT_TRUE(follows_now(FollowMode::drawing, 2));
  EXPECT_FALSE(follows_now(FollowMode::off, 3));
}

TEST(HudPlacement, TheFollowListSkipsPinsAndSubPanels) {
  using List = std::vector<std::pair<std::string, FollowMode>>;
  const auto with = [](FollowMode mode) { return HudLayout{.follow = {mode}}; };
  EXPECT_EQ(following({}, {}, {}), (List{{"controls-hud", FollowMode::always}}));
  EXPECT_EQ(following({}, {{"controls-hud", with(FollowMode::off)}}, {}), List{});
  EXPECT_EQ(following({}, {{"controls-hud", with(FollowMode::off)}, {"hud::captures", with(FollowMode::always)}}, {}),
            List{});
  EXPECT_EQ(following({}, {{"controls-hud", with(FollowMode::off)}, {"hud", with(FollowMode::drawing)}}, {"hud"}),
            (List{{"hud", FollowMode::drawing}}));
  EXPECT_EQ(following({{"controls-hud", "display:2"}}, {}, {"controls-hud", "hud"}),
            (List{{"hud", FollowMode::always}}));
}

TEST(HudShell, KeepsLayoutsInItsFileAcrossStarts) {
  const auto folder = testing::temp_dir();
  const auto file = folder.path() / HudShell::kFileName;
  {
    auto shell = HudShell::load(folder.path());
    EXPECT_FALSE(shell.layout("hud"));
    // Hiding a panel without a layout stores its default one.
    shell.set_layout("controls-hud", shell.with_hidden("controls-hud", true));
    shell.set_layout("hud", shell.parked("hud", "display:3"));
  }
  auto shell = HudShell::load(folder.path());
  EXPECT_EQ(shell.layout("controls-hud"), (HudLayout{.hidden = true, .follow = {FollowMode::always}}));
  EXPECT_EQ(shell.layout("hud")->display, "display:3");
  EXPECT_EQ(shell.follow_mode("hud"), FollowMode::off);
  EXPECT_EQ(shell.follow_mode("elsewhere"), FollowMode::off);
  shell.reset_layouts();
  EXPECT_EQ(must(fsutil::read_file(file)), "{}");

  must(fsutil::write_atomic(file, stored(R"(, "follow": 3)")));
  EXPECT_TRUE(HudShell::load(folder.path()).layouts().empty());
}

TEST(HudShell, RemembersFitsPinsAndVisiblePanels) {
  const auto folder = testing::temp_dir();
  auto shell = HudShell::load(folder.path());
  EXPECT_EQ(shell.origin("hud"), (Origin{0, 0}));
  EXPECT_FALSE(shell.current_display("hud"));
  shell.record_fit("hud", {1920, 0}, "display:2", std::nullopt);
  shell.record_fit("controls-hud", {0, 0}, std::nullopt, 2.0);
  EXPECT_EQ(shell.origin("hud"), (Origin{1920, 0}));
  EXPECT_EQ(shell.current_display("hud"), Fitted{"display:2"});
  EXPECT_EQ(shell.current_display("controls-hud"), Fitted{});
  EXPECT_EQ(shell.primary_scale(), 2.0);

  EXPECT_FALSE(shell.pin_to("hud", "window:42"));
  EXPECT_FALSE(shell.pin("hud"));
  EXPECT_TRUE(shell.pin_to("hud", "display:2"));
  EXPECT_TRUE(shell.unpin("hud"));
  EXPECT_FALSE(shell.unpin("hud"));

  shell.set_shown("hud", true);
  shell.set_shown("controls-hud", true);
  shell.set_shown("hud", false);
  EXPECT_EQ(shell.visible_labels(), std::vector<std::string>{"controls-hud"});
}

TEST(DeepLinks, AreReadByteForByte) {
  using Id = std::optional<std::string>;
  const std::pair<std::string_view, Id> cases[] = {
      {"velnor://capture/abc", "abc"},
      {"velnor://capture/abc//", "abc"},
      {"velnor://capture/a%2Fb?x=1#y", "a%2Fb?x=1#y"},
      {"velnor://capture/", {}},
      {"velnor://capture//", {}},
      {"velnor://capture/a/b", {}},
      {"velnor://captures/abc", {}},
      {"VELNOR://capture/abc", {}},
      {"velnor://Capture/abc", {}},
      {"velnor:/capture/abc", {}},
      {"", {}},
  };
  for (const auto& [url, id] : cases) EXPECT_EQ(deeplink::parse(url), id) << url;
}

/// Width, height and horizontal density of a PNG.
std::array<std::uint32_t, 3> png_shape(std::string_view png) {
  const auto word = [&](std::size_t at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(png.data() + at);
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
  };
  const auto density = png.find("pHYs");
  return {word(16), word(20), density == std::string_view::npos ? 0 : word(density + 4)};
}

TEST(HudDrag, APreviewIsShrunkToItsScaleOrReplacedByTheBuiltInPicture) {
  const auto folder = testing::temp_dir();
  const auto write_png = [&](std::uint32_t width, std::uint32_t height) {
    const image::RgbaImage picture{width, height, image::Bytes(std::size_t{width} * height * 4, 200)};
    const auto path = folder.path() / fmt::format("{}x{}.png", width, height);
    must(fsutil::write_atomic(path, must(image::encode_png_with(picture, image::PngCompression::fast))));
    return path.string();
  };
  const std::string wide = write_png(2000, 1000);
  const std::string small = write_png(30, 20);
  const std::string grey = (folder.path() / "grey.png").string();
  must(fsutil::write_atomic(
      grey, must(base64::decode(
                "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAAAAABX3VL4AAAADklEQVR4nGMQUGAwcAAAAXYAoewwivQAAAAASUVORK5CYII="))));
  const std::string small_url = image::png_data_url(must(fsutil::read_file(small)));
  const auto builtin = png_shape(icon_file("drag.png"));

  struct Case {
    std::optional<DragPreview> preview;
    std::array<std::uint32_t, 3> shape;
    double scale;
  };
  const Case cases[] = {
      {DragPreview{.path = wide}, {240, 120, 2835}, 1},
      {DragPreview{.scale = 2, .path = wide}, {480, 240, 5669}, 2},
      {DragPreview{.scale = 10, .path = wide}, {960, 480, 11339}, 4},
      {DragPreview{.scale = 0.5, .path = small}, {30, 20, 2835}, 1},
      {DragPreview{.scale = 3, .data_url = small_url}, {30, 20, 8504}, 3},
      // A URL that is not base64 is not read, and the file beside it is not looked at.
      {DragPreview{.data_url = "data:image/png," + small_url.substr(22), .path = wide}, builtin, 2},
      {DragPreview{.path = grey}, builtin, 2},
      {DragPreview{.path = (folder.path() / "none.png").string()}, builtin, 2},
      {DragPreview{}, builtin, 2},
      {std::nullopt, builtin, 2},
  };
  for (const auto& [preview, shape, scale] : cases) {
    const DragIcon icon = drag_icon(preview);
    EXPECT_EQ(png_shape(icon.png), shape) << (preview ? json::write(*preview) : "none");
    EXPECT_EQ(icon.scale, scale);
  }

  EXPECT_TRUE(check_drag_paths({}));
  EXPECT_TRUE(check_drag_paths({wide, small}));
  for (const std::string& bad : {(folder.path() / "none.png").string(), folder.path().string()}) {
    const auto refused = check_drag_paths({wide, bad});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "drag paths must be existing files");
  }
}

}  // namespace
}  // namespace velnor::shell::hud
