#include "base/async/runtime.hpp"
#include "commands/cursor.hpp"
#include "commands/support/call.hpp"
#include "cursor/mark.hpp"
#include "cursor/shape_watch.hpp"
#include "cursor/source_cursor.hpp"
#include "cursor/sprites.hpp"
#include "image/png.hpp"
#include "platform/linux/input_services.hpp"
#include "platform/linux/screen_services.hpp"
#include "platform/support/test_cursor.hpp"
#include "support/manual_clock.hpp"
#include "support/testing.hpp"

namespace velnor::cursor {
namespace {

using testing::must;

class SystemCursor : public ::testing::Test {
 protected:
  SystemCursor() { warp_pointer(window_, 150, 150); }

  testing::TestWindow window_{{.bounds = {100, 100, 400, 200}, .popup = true}};
  std::unique_ptr<platform::Cursor> system_ = must(platform::open_cursor());
  fsutil::TempDir data_ = testing::temp_dir();
  Registry registry_{data_.path(), NameTable::read(*system_)};
};

TEST_F(SystemCursor, TheThemesShapesAreKnownByName) {
  for (const char* keyword :
       {"default", "text", "pointer", "crosshair", "grabbing", "ew-resize", "not-allowed", "copy", "help"}) {
    show_cursor(window_, keyword);
    EXPECT_EQ(Showing::read(*system_, registry_).value().name, keyword);
  }
}

TEST_F(SystemCursor, ColourIsFreedOfItsAlpha) {
  show_cursor(window_, {0x80402010, 0, 0xff010203});
  const NativeShape shape = system_->read_shape().value();
  EXPECT_EQ(shape.bitmap, (image::RgbaImage{3, 1, {128, 64, 32, 128, 0, 0, 0, 0, 1, 2, 3, 255}}));
  EXPECT_EQ(shape.hotspot, (Point{2, 0}));
}

TEST_F(SystemCursor, OnlyAChangeOfShapeIsNews) {
  ShapeWatch watch(*system_, registry_);
  show_cursor(window_, "text");
  EXPECT_TRUE(watch.poll());
  EXPECT_FALSE(watch.poll());
  show_cursor(window_, "text");
  EXPECT_FALSE(watch.poll());

  show_cursor(window_, {0, 0, 0});
  EXPECT_TRUE(watch.poll());
  EXPECT_EQ(watch.showing(), std::nullopt);
  EXPECT_FALSE(watch.poll());
}

TEST_F(SystemCursor, ThePositionIsNewsOnlyWhileItChangesInsideTheSource) {
  const auto displays = must(platform::open_displays());
  const auto windows = must(platform::open_windows());
  testing::ManualClock clock;
  SourceCursor tracker(window_.source_id(), {*displays, *windows}, *system_, clock);

  const struct {
    int x, y;
    bool news;
    std::optional<Point> position;
  } steps[] = {{50, 50, true, {}},          {60, 50, false, {}},  {100, 100, true, {{0, 0}}},
               {100, 100, false, {{0, 0}}}, {500, 150, true, {}}, {200, 200, true, {{0.25, 0.5}}}};
  for (const auto& step : steps) {
    warp_pointer(window_, step.x, step.y);
    EXPECT_EQ(tracker.poll(), step.news) << step.x;
    EXPECT_EQ(tracker.position(), step.position) << step.x;
  }

  window_.set_bounds({0, 100, 400, 200});
  clock.advance(249ms);
  EXPECT_FALSE(tracker.poll());
  clock.advance(1ms);
  EXPECT_TRUE(tracker.poll());
  EXPECT_EQ(tracker.position(), (Point{0.5, 0.5}));
}

/// The pointer's commands as the settings page calls them, over the real pointer.
class PointerCommands : public SystemCursor {
 protected:
  PointerCommands() { commands::add_cursor_commands(table_, runtime_, registry_, *system_); }
  ~PointerCommands() override { runtime_.shutdown(); }

  std::string call(std::string name, const std::string& arguments) {
    return testing::call(table_, std::move(name), arguments);
  }
  std::vector<std::string> rows(const std::string& arguments) {
    std::vector<std::string> ids;
    for (const TextureInfo& row : must(json::read<Catalog>(call("cursor_textures", arguments))).textures) {
      ids.push_back(row.id);
    }
    return ids;
  }

  Runtime runtime_;
  commands::Table table_;
};

TEST_F(PointerCommands, TheThemesTextCursorIsARedIBeamOrItsOwnBitmap) {
  show_cursor(window_, "text");
  const Showing showing = Showing::read(*system_, registry_).value();
  ASSERT_EQ(showing.name, "text");

  using Sprites = std::map<std::string, SpriteInfo>;
  const auto sprites = [&](const char* texture) {
    return must(json::read<Sprites>(
        call("cursor_sprites", fmt::format(R"({{"shapes":["{}","{}","c000000000000"],"texture":"{}"}})", showing.cursor,
                                           showing.cursor, texture))));
  };
  const Sprites red = sprites("red");
  EXPECT_EQ(red.size(), 2u);
  EXPECT_EQ(red.at(showing.cursor), drawn_info({.texture = "red"}, "text"));
  EXPECT_EQ(red.at("c000000000000"), drawn_info({.texture = "red"}, "default"));

  const Meta entry = registry_.meta(showing.cursor).value();
  const SpriteInfo captured = sprites("captured").at(showing.cursor);
  EXPECT_TRUE(captured.captured);
  EXPECT_EQ(captured.png, image::png_data_url(registry_.png(showing.cursor).value()));
  EXPECT_EQ(captured.hotspot, entry.hotspot);
  EXPECT_EQ(captured.box, (std::array{entry.size_pt[0] / 20, entry.size_pt[1] / 20}));
  EXPECT_EQ(call("cursor_sprites", R"({"shapes":[],"texture":"red"})"), "{}");
  EXPECT_EQ(call("cursor_sprites", fmt::format(R"({{"shapes":["{}"],"texture":"arrowhead"}})", showing.cursor)), "{}");
}

TEST_F(PointerCommands, TheCatalogueHasACapturedRowWhileThePointerShows) {
  const std::vector<std::string> colours{"black", "white", "amber", "red", "green", "blue", "arrowhead"};
  std::vector<std::string> all{"captured"};
  all.insert(all.end(), colours.begin(), colours.end());

  show_cursor(window_, "default");
  EXPECT_EQ(rows("{}"), all);
  show_cursor(window_, {0, 0, 0});
  EXPECT_EQ(rows("{}"), colours);
  EXPECT_EQ(rows(R"({"shape":"c000000000000"})"), all);

  EXPECT_EQ(
      call("cursor_textures", R"({"texture":"arrowhead"})"),
      R"({"nominalHeight":20.0,"textures":[{"id":"arrowhead","label":"Arrowhead","sprite":null,"pointer":"arrowhead"}]})");
  EXPECT_EQ(call("cursor_textures", R"({"texture":"purple"})"), R"({"nominalHeight":20.0,"textures":[]})");
  EXPECT_THAT(call("cursor_textures", R"({"texture":7})"), ::testing::StartsWith("error: "));
  EXPECT_THAT(call("cursor_sprites", R"({"texture":"red"})"), ::testing::StartsWith("error: "));
}

TEST(FlattenedCapture, AMarkLandsWithItsHotspotOnThePointersPlace) {
  const testing::TestWindow window({.bounds = {0, 0, 400, 300}, .colour = 0x2040e0, .popup = true});
  const auto screen = must(platform::open_screen());
  const auto displays = must(platform::open_displays());
  const auto grabber = must(screen->grab_display(displays->list().front().number, {}));
  std::optional<platform::ScreenImage> image;
  ASSERT_TRUE(testing::eventually([&] {
    image = grabber->grab();
    return image && image->pixels[(60 * image->width + 60) * 4] == 0xe0;
  }));
  const image::BgraView frame{static_cast<std::uint32_t>(image->width),
                              static_cast<std::uint32_t>(image->height),
                              {image->pixels, static_cast<std::size_t>(image->stride()) * image->height}};

  const auto data = testing::temp_dir();
  const Registry registry(data.path(), NameTable({}));
  const auto layer = mark_layer({.at = {100, 50}}, registry, 4.4).value();
  EXPECT_EQ(layer.origin.x, 95);
  EXPECT_EQ(layer.origin.y, 45);
  const auto flattened =
      image::decode_rgba_png(must(image::composite_flattened_png(frame, {.mark = layer}, std::nullopt))).value();
  const auto at = [&](std::uint32_t x, std::uint32_t y) {
    const auto* p = &flattened.bytes[flattened.offset(x, y)];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // Pixels (18, 49), (2, 49) and (0, 49) of the arrow: fill, halo and nothing.
  EXPECT_EQ(at(95 + 18, 45 + 49), (std::array{0, 0, 0}));
  EXPECT_EQ(at(95 + 2, 45 + 49), (std::array{255, 255, 255}));
  EXPECT_EQ(at(95 + 0, 45 + 49), (std::array{0x20, 0x40, 0xe0}));
}

}  // namespace
}  // namespace velnor::cursor
