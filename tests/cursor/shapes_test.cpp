#include <cmath>

#include "cursor/mouse_track.hpp"
#include "cursor/shape_watch.hpp"
#include "image/png.hpp"
#include "support/testing.hpp"

namespace velnor::cursor {
namespace {

using ::testing::HasSubstr;
using testing::must;

/// 16 × 16 pixels, of which the first `covered` have this alpha.
image::RgbaImage covering(std::size_t covered, std::uint8_t alpha = 255) {
  image::RgbaImage bitmap{16, 16, image::Bytes(16 * 16 * 4)};
  for (std::size_t i = 0; i < covered; ++i) bitmap.bytes[i * 4 + 3] = alpha;
  return bitmap;
}

NativeShape dot(double hotspot_x = 0.5) { return {{1, 1, {1, 2, 3, 255}}, {hotspot_x, 0.25}, 3, 2}; }

NameTable names() { return NameTable({{"default", Fingerprint().set()}}); }

TEST(Names, TheNearestStandardShapeNamesOneThatIsNearEnough) {
  const NameTable table({{"first", *fingerprint(covering(100))}, {"second", *fingerprint(covering(120))}});
  const std::pair<image::RgbaImage, std::optional<std::string>> cases[] = {
      {covering(76), "first"},   {covering(75), std::nullopt},  {covering(110), "first"},
      {covering(111), "second"}, {covering(100, 128), "first"}, {covering(100, 127), std::nullopt},
      {{}, std::nullopt}};
  for (const auto& [bitmap, name] : cases) EXPECT_EQ(table.resolve_name(bitmap), name);
  EXPECT_TRUE(fingerprint(dot().bitmap)->all());
}

TEST(Shapes, TheIdIsAFixedDigestOfPixelsSizeAndHotspot) {
  EXPECT_EQ(shape_id(dot()), "c443548e20877");
  EXPECT_NE(shape_id(dot(0.501)), shape_id(dot()));
}

TEST(Shapes, SpritesHaveTwoPixelsAPointAtScaleOne) {
  const auto sprite_width = [](double points, double scale) {
    const auto shape = normalize({dot().bitmap, {}, points, 10, scale}, names());
    return shape ? shape->sprite.width : 0;
  };
  EXPECT_EQ(sprite_width(128, 1), 256u);
  EXPECT_EQ(sprite_width(200, 1), 0u);
  EXPECT_EQ(sprite_width(200, 2), 200u);
  EXPECT_EQ(sprite_width(20, 0.05), 40u);
  EXPECT_EQ(sprite_width(20, NAN), 40u);
}

TEST(Registry, AShapeIsStoredOnceAndKnownAfterARestart) {
  const auto data = testing::temp_dir();
  const std::string id = Registry(data.path(), names()).ensure(dot()).value();
  EXPECT_EQ(must(fsutil::read_file(data.path() / "cursors/index.json")), fmt::format(R"({{
  "entries": {{
    "{}": {{
      "hotspot": [
        0.5,
        0.25
      ],
      "name": "default",
      "size_pt": [
        3.0,
        2.0
      ]
    }}
  }},
  "schema": "velnor/cursors@1"
}})",
                                                                                     id));

  const Registry reopened(data.path(), NameTable({}));
  EXPECT_EQ(image::decode_rgba_png(reopened.png(id).value())->width, 6u);
  EXPECT_EQ(
      json::write(reopened.sidecar_map(std::vector<std::string>{id, "unknown", id})),
      fmt::format(R"({{"{0}":{{"hotspot":[0.5,0.25],"name":"default","png":"cursors/{0}.png","size_pt":[3.0,2.0]}}}})",
                  id));
}

TEST(Registry, ADamagedIndexIsEmptyAndAnUnwritableFolderRegistersNothing) {
  const auto data = testing::temp_dir();
  const fs::path index = data.path() / "cursors/index.json";
  must(fsutil::ensure_dir(index.parent_path()));
  must(fsutil::write_atomic(index, R"({"entries":{"a":{"size_pt":[1,1],"hotspot":[0,0]},"b":{"size_pt":[1,1]}}})"));
  EXPECT_EQ(Registry(data.path(), names()).meta("a"), std::nullopt);

  Registry below_a_file(index, names());
  EXPECT_EQ(below_a_file.ensure(dot()), std::nullopt);
  EXPECT_EQ(below_a_file.meta(shape_id(dot())), std::nullopt);
}

TEST(Registry, WhenFullItKeepsKnownShapesAndWarnsOnce) {
  const auto data = testing::temp_dir();
  std::map<std::string, Meta> entries;
  for (std::size_t i = 1; i < Registry::kMaxShapes; ++i) entries[std::to_string(i)] = {};
  must(fsutil::ensure_dir(data.path() / "cursors"));
  must(fsutil::write_atomic(data.path() / "cursors/index.json", R"({"entries":)" + json::write(entries) + "}"));

  Registry registry(data.path(), names());
  EXPECT_TRUE(registry.ensure(dot()));
  const testing::CapturedLog log;
  EXPECT_FALSE(registry.ensure(dot(0.1)));
  EXPECT_FALSE(registry.ensure(dot(0.2)));
  EXPECT_TRUE(registry.ensure(dot()));
  EXPECT_THAT(log.text(), HasSubstr("cursor registry full at 512 shapes"));
  EXPECT_EQ(log.text().find("full"), log.text().rfind("full"));
}

TEST(Showing, TheTrackRecordLeavesOutWhatIsOrdinary) {
  EXPECT_EQ(json::write(Showing::event(std::nullopt)), R"({"cursor":null})");
  EXPECT_EQ(json::write(Showing::event(Showing{"c1", {}, 1.0000005})), R"({"cursor":"c1"})");
  EXPECT_EQ(json::write(Showing::event(Showing{"c1", "text", 1.5})), R"({"cursor":"c1","name":"text","scale":1.5})");
}

TEST(MouseTrack, KeepsWholePixelMovesAsDifferences) {
  MouseTrack track;
  EXPECT_EQ(track.encode(640, 480), std::nullopt);
  track.sample(-1, {10, 20});
  track.sample(1, {10.6, 20.6});
  track.sample(1.016, {10.6, 17});
  EXPECT_EQ(track.encode(640, 480), R"({"count":2,"encoding":"delta-triples","samples":[0,10,20,1016,1,-3],)"
                                    R"("schema":"velnor/track.mouse@1","size_px":[640,480],"space":"frame_px"})");

  for (std::size_t i = 0; i < MouseTrack::kMaxSamples; ++i) track.sample(2, {1e300, 2.0 * i});
  EXPECT_TRUE(track.encode(640, 480)->starts_with(R"({"count":600000,)"));
}

TEST(MouseTrack, SamplesHandedOutInPartsMakeTheSameTrackAgain) {
  MouseTrack track;
  track.sample(0, {10, 20});
  track.sample(0.5, {30.4, 20});
  const std::vector<std::int64_t> first = track.samples_from(0);
  track.sample(1, {31.6, 25});
  const std::vector<std::int64_t> rest = track.samples_from(first.size() / 3);
  EXPECT_EQ(rest, (std::vector<std::int64_t>{1000, 32, 25}));
  EXPECT_EQ(track.samples_from(track.size()), std::vector<std::int64_t>{});

  MouseTrack again;
  again.restore(first);
  again.restore(rest);
  EXPECT_EQ(again.encode(640, 480), track.encode(640, 480));
  // What no track hands out is left out, and a move after it counts from the last sample taken back.
  again.restore({-1, 0, 0, 5000, 1LL << 40, 0, 7});
  again.sample(2, {32.4, 25.4});
  EXPECT_EQ(again.encode(640, 480), track.encode(640, 480));
}

}  // namespace
}  // namespace velnor::cursor
