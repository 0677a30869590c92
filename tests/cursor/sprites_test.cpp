#include "cursor/sprites.hpp"

#include "cursor/mark.hpp"
#include "image/png.hpp"
#include "support/testing.hpp"

namespace velnor::cursor {
namespace {

using ::testing::HasSubstr;
using testing::must;

/// Only what the catalogue asks of the system: the shape that it shows.
class ShownShape : public platform::Cursor {
 public:
  explicit ShownShape(std::optional<NativeShape> shape) : shape_(std::move(shape)) {}

  std::optional<Point> location() override { return std::nullopt; }
  std::optional<std::uint32_t> seed() override { return std::nullopt; }
  std::optional<NativeShape> read_shape() override { return shape_; }
  std::optional<image::RgbaImage> standard_shape(std::string_view) override { return std::nullopt; }

 private:
  std::optional<NativeShape> shape_;
};

/// A square of `points` points at two pixels a point, opaque or with a single opaque pixel.
NativeShape square(double points, bool solid, Point hotspot_fraction = {0.25, 0.25}) {
  const auto side = static_cast<std::uint32_t>(2 * points);
  image::RgbaImage bitmap{side, side, image::Bytes(std::size_t{side} * side * 4, solid ? 255 : 0)};
  bitmap.bytes[3] = 255;
  return {bitmap, {hotspot_fraction.x * side, hotspot_fraction.y * side}, points, points, 1};
}

/// Its name table knows any opaque square as "text", and nothing else.
class Sprites : public ::testing::Test {
 protected:
  std::string add(const NativeShape& shape) { return registry.ensure(shape).value(); }

  fsutil::TempDir data = testing::temp_dir();
  Registry registry{data.path(), NameTable({{"text", Fingerprint().set()}})};
  const std::string text = add(square(16, true));
  const std::string unnamed = add(square(16, false));
};

SpriteInfo drawn(std::string texture, const char* name) {
  return drawn_info({.texture = std::move(texture)}, name).value();
}

TEST_F(Sprites, ARecognisedShapeIsDrawnInColourAndOthersKeepTheirBitmap) {
  const SpriteInfo bitmap{.png = image::png_data_url(registry.png(text).value()),
                          .box = {0.8, 0.8},
                          .hotspot = {0.25, 0.25},
                          .captured = true};
  const struct {
    std::optional<std::string> shape;
    const char* texture;
    std::optional<SpriteInfo> sprite;
  } cases[] = {
      {text, "red", drawn("red", "text")},
      {text, "captured", bitmap},
      {text, "orange", drawn("orange", "text")},
      {unnamed, "blue", SpriteInfo{image::png_data_url(registry.png(unnamed).value()), {0.8, 0.8}, {0.25, 0.25}, true}},
      {"c000000000000", "green", drawn("green", "default")},
      {"c000000000000", "captured", drawn("black", "default")},
      {std::nullopt, "orange", drawn("black", "default")},
      {text, "arrowhead", std::nullopt},
  };
  for (const auto& [shape, texture, sprite] : cases) {
    EXPECT_EQ(sprite_info(shape, texture, registry), sprite) << shape.value_or("none") << " " << texture;
  }
  EXPECT_FALSE(drawn("red", "text").captured);
  EXPECT_EQ(drawn("black", "default").box, (std::array{63 / 88.0, 99 / 88.0}));
  EXPECT_NEAR(drawn("black", "default").hotspot[0], 5.28 / 63, 1e-12);
  EXPECT_NEAR(drawn("black", "default").hotspot[1], 5.28 / 99, 1e-12);
  EXPECT_THAT(drawn("black", "default").png, ::testing::StartsWith("data:image/png;base64,iVBOR"));

  // A name that has no silhouette keeps the bitmap in colour too.
  const auto other = testing::temp_dir();
  Registry vanishing(other.path(), NameTable({{"disappearing-item", Fingerprint().set()}}));
  EXPECT_TRUE(sprite_info(vanishing.ensure(square(16, true)), "red", vanishing).value().captured);

  fs::remove(data.path() / "cursors" / (unnamed + ".png"));
  EXPECT_EQ(sprite_info(unnamed, "blue", registry), drawn("blue", "default"));
}

TEST_F(Sprites, TheCatalogueOffersTheCapturedRowOnlyForAVisiblePointerOrAGivenShape) {
  ShownShape visible(square(8, false));
  ShownShape clear(NativeShape{{1, 1, {9, 9, 9, 0}}, {}, 1, 1});
  ShownShape unreadable(std::nullopt);
  const auto ids = [&](const std::optional<std::string>& shape, platform::Cursor& system) {
    std::vector<std::string> ids;
    for (const TextureInfo& row : catalog(shape, std::nullopt, registry, system).textures) ids.push_back(row.id);
    return ids;
  };
  const std::vector<std::string> colours{"black", "white", "amber", "red", "green", "blue", "arrowhead"};
  std::vector<std::string> all{"captured"};
  all.insert(all.end(), colours.begin(), colours.end());
  EXPECT_EQ(ids(std::nullopt, visible), all);
  EXPECT_EQ(ids(std::nullopt, clear), colours);
  EXPECT_EQ(ids(std::nullopt, unreadable), colours);
  EXPECT_EQ(ids(text, clear), all);

  const Catalog full = catalog(text, std::nullopt, registry, visible);
  EXPECT_EQ(full.textures[0].label, "As captured");
  EXPECT_EQ(full.textures[0].sprite, sprite_info(text, "captured", registry));
  EXPECT_EQ(full.textures[4].sprite, drawn("red", "text"));

  EXPECT_EQ(
      json::write(catalog(text, "arrowhead", registry, visible)),
      R"({"nominalHeight":20.0,"textures":[{"id":"arrowhead","label":"Arrowhead","sprite":null,"pointer":"arrowhead"}]})");
  EXPECT_EQ(json::write(catalog(std::nullopt, "purple", registry, visible)), R"({"nominalHeight":20.0,"textures":[]})");
  EXPECT_TRUE(catalog(std::nullopt, "captured", registry, clear).textures.empty());
}

TEST(Styles, ReadWithDefaultsAndRefuseRepeatsAndWrongTypes) {
  EXPECT_EQ(must(json::read<CursorStyle>(R"({"off":true})")), (CursorStyle{.off = true}));
  EXPECT_EQ(must(json::read<CursorStyle>(R"({"size":2,"opacity":0.5,"texture":"red","more":1})")),
            (CursorStyle{false, "red", 2, 0.5}));
  EXPECT_EQ(json::write(CursorStyle{}), R"({"off":false,"texture":"captured","size":1.0,"opacity":1.0})");
  for (const char* bad : {R"({"size":1,"size":2})", R"({"off":"yes"})", R"({"texture":3})"}) {
    EXPECT_FALSE(json::read<CursorStyle>(bad)) << bad;
  }
  EXPECT_THAT(json::read<CursorStyle>(R"({"size":1,"size":2})").error().text(), HasSubstr("duplicate field"));
}

TEST(Marks, CarryTheirStyleInlineAndLeaveOutWhatIsAbsent) {
  const CursorMark mark{{100, 50.5}, "c0123456789ab", "text", 2, {false, "red", 1.5, 1}};
  const std::string written =
      R"({"at":[100.0,50.5],"cursor":"c0123456789ab","shapeName":"text","shapeScale":2.0,"off":false,"texture":"red","size":1.5,"opacity":1.0})";
  EXPECT_EQ(json::write(mark), written);
  EXPECT_EQ(must(json::read<CursorMark>(written)), mark);
  EXPECT_EQ(json::write(CursorMark{.at = {1, 2}}),
            R"({"at":[1.0,2.0],"off":false,"texture":"captured","size":1.0,"opacity":1.0})");
  const CursorMark bare{.at = {1, 2}};
  EXPECT_EQ(must(json::read<CursorMark>(R"({"at":[1,2],"cursor":null,"shapeScale":null})")), bare);

  const std::pair<const char*, const char*> refused[] = {
      {R"({"cursor":"c1"})", "missing field `at`"},
      {R"({"at":[1,2],"texture":"red","texture":"blue"})", "duplicate field `texture`"},
      {R"({"at":[1,2],"at":[1,2]})", "duplicate field `at`"},
      {R"({"at":[1,2,3]})", "field `at`"},
      {R"({"at":[1,"2"]})", "field `at`"},
      {R"({"at":{"x":1,"y":2}})", "field `at`"},
  };
  for (const auto& [text, error] : refused) {
    const auto read = json::read<CursorMark>(text);
    ASSERT_FALSE(read) << text;
    EXPECT_THAT(read.error().text(), HasSubstr(error)) << text;
  }
}

std::optional<std::pair<std::uint32_t, Point>> size_of(const std::optional<PointerSprite>& sprite) {
  if (!sprite) return std::nullopt;
  return std::pair(sprite->pixels.width, sprite->hotspot);
}

TEST_F(Sprites, AMarkIsTheBitmapAtTheFramesScaleOrElseTheDrawnPointer) {
  const auto drawn_width = [](double px, const char* name = "default") {
    return std::pair(render_shape({}, name, px)->pixels.width, render_shape({}, name, px)->hotspot);
  };
  const std::string tiny = add(square(0.5, true, {0, 0}));
  const std::string huge = add(square(128, false, {0, 0}));
  const struct {
    std::optional<std::string> shape;
    CursorStyle style;
    std::optional<double> shape_scale;
    double scale;
    std::optional<std::pair<std::uint32_t, Point>> sprite;
  } cases[] = {
      {text, {}, std::nullopt, 2, std::pair(32u, Point{8, 8})},
      {text, {}, 1.5, 2, std::pair(48u, Point{12, 12})},
      {text, {}, 0.01, 2, std::pair(32u, Point{8, 8})},
      {text, {.size = 10}, std::nullopt, 1, std::pair(64u, Point{16, 16})},
      {text, {.size = 0.1}, std::nullopt, 2, std::pair(16u, Point{4, 4})},
      {tiny, {}, std::nullopt, 1, drawn_width(20)},
      {huge, {.size = 4}, std::nullopt, 10, drawn_width(800)},
      {text, {.texture = "red"}, 3, 2, drawn_width(40, "text")},
      {"c000000000000", {.size = 2}, std::nullopt, 1, drawn_width(40)},
      {std::nullopt, {.size = 0.1}, std::nullopt, 2, drawn_width(20)},
      {std::nullopt, {}, std::nullopt, 0, std::nullopt},
      {std::nullopt, {}, std::nullopt, NAN, std::nullopt},
      {std::nullopt, {.size = 4}, std::nullopt, NAN, drawn_width(8)},
      {std::nullopt, {.off = true}, std::nullopt, 2, std::nullopt},
      {text, {.texture = "arrowhead"}, std::nullopt, 2, std::nullopt},
      {std::nullopt, {}, std::nullopt, 1e6, std::nullopt},
      {text, {}, std::nullopt, 1e6, std::nullopt},
      {std::nullopt, {}, std::nullopt, INFINITY, std::nullopt},
  };
  for (const auto& [shape, style, shape_scale, scale, sprite] : cases) {
    const CursorMark mark{.at = {0, 0}, .cursor = shape, .shape_scale = shape_scale, .style = style};
    EXPECT_EQ(size_of(render_mark_in(mark, registry, scale)), sprite) << json::write(mark) << " at " << scale;
  }
}

TEST_F(Sprites, AFadedMarkKeepsItsColoursAndTheLayerPutsTheHotspotOnTheMark) {
  const auto opaque = render_mark_in({.cursor = text}, registry, 1).value();
  const auto faded = render_mark_in({.cursor = text, .style = {.opacity = 0.5}}, registry, 1).value();
  const auto faintest = render_mark_in({.style = {.opacity = 0}}, registry, 1).value();
  EXPECT_EQ(opaque.pixels.bytes[3], 255);
  EXPECT_EQ(faded.pixels.bytes[3], 128);
  EXPECT_EQ(faded.pixels.bytes[0], opaque.pixels.bytes[0]);
  std::uint8_t strongest = 0;
  for (std::size_t alpha = 3; alpha < faintest.pixels.bytes.size(); alpha += 4) {
    strongest = std::max(strongest, faintest.pixels.bytes[alpha]);
  }
  EXPECT_EQ(strongest, 13);

  const auto layer = mark_layer({.at = {100, 50}}, registry, 4.4).value();
  EXPECT_EQ(layer.sprite.width, 63u);
  EXPECT_EQ(layer.origin.x, 95);
  EXPECT_EQ(layer.origin.y, 45);
  EXPECT_FALSE(mark_layer({.at = {100, 50}, .style = {.off = true}}, registry, 1));
}

}  // namespace
}  // namespace velnor::cursor
