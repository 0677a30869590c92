#include "captures/annot.hpp"

#include "captures/canvas.hpp"
#include "support/testing.hpp"

namespace velnor::captures::annot {
namespace {

using velnor::testing::must;

Result<LogicalAnnotation> element(std::string_view text) { return json::read<LogicalAnnotation>(text); }

TEST(LogicalAnnotations, ReadAsThePagesWriteThem) {
  const auto text = element(R"({"type":"text","id":"a1","order":2,"bbox":[1,2,3.5,4],"content":"hi","extra":[1]})");
  ASSERT_TRUE(text) << text.error().text();
  const auto& t = std::get<LogicalText>(*text);
  EXPECT_EQ(t.bbox, (LogicalBox{1, 2, 3.5, 4}));
  EXPECT_FALSE(t.angle);

  const auto arrow = element(R"({"type":"arrow","id":"a2","order":4294967295,"from":[0,0],"to":[1,1],"color":"#f00",
                                 "via":null})");
  ASSERT_TRUE(arrow) << arrow.error().text();
  EXPECT_FALSE(std::get<LogicalArrow>(*arrow).via);

  const auto plain = element(R"({"type":"mosaic","id":"a3","order":0,"bbox":[0,0,1,1],"cell":8})");
  ASSERT_TRUE(plain) << plain.error().text();
  EXPECT_EQ(std::get<LogicalMosaicElement>(*plain).effect, MosaicEffect::mosaic);
  const auto blur = element(R"({"type":"mosaic","id":"a3","order":0,"bbox":[0,0,1,1],"cell":8,"effect":"blur"})");
  ASSERT_TRUE(blur) << blur.error().text();
  EXPECT_EQ(std::get<LogicalMosaicElement>(*blur).effect, MosaicEffect::blur);

  const auto freehand =
      element(R"({"type":"freehand","id":"a4","order":1,"bbox":[0,0,1,1],"enclosedBbox":null,"color":"#000"})");
  ASSERT_TRUE(freehand) << freehand.error().text();
  EXPECT_FALSE(std::get<LogicalFreehand>(*freehand).enclosed_bbox);

  for (const std::string_view bad : {
           R"({"type":"Text","id":"a1","order":2,"bbox":[1,2,3,4],"content":"hi"})",
           R"({"id":"a1","order":2,"bbox":[1,2,3,4],"content":"hi"})",
           R"({"type":"text","id":"a1","order":3.5,"bbox":[1,2,3,4],"content":"hi"})",
           R"({"type":"text","id":"a1","order":-1,"bbox":[1,2,3,4],"content":"hi"})",
           R"({"type":"text","id":"a1","order":2,"bbox":[1,2,3],"content":"hi"})",
           R"({"type":"text","id":"a1","order":2,"bbox":[1,2,3,4,5],"content":"hi"})",
           R"({"type":"freehand","id":"a4","order":1,"bbox":[0,0,1,1]})",
           R"({"type":"mosaic","id":"a3","order":0,"bbox":[0,0,1,1],"cell":8,"effect":"smudge"})",
           R"({"type":"mosaic","id":"a3","order":0,"bbox":[0,0,1,1],"cell":8,"effect":null})",
           R"({"type":"arrow","id":"a2","order":1,"from":[0,0,0],"to":[1,1],"color":"#f00"})",
       }) {
    EXPECT_FALSE(element(bad)) << bad;
  }
}

TEST(LogicalAnnotations, MosaicsReadWithOrWithoutAWash) {
  const auto list = json::read<std::vector<LogicalMosaic>>(
      R"([{"id":"m","quad":[[0,0],[1,0],[1,1]],"cell":4},
          {"id":"n","quad":[],"cell":4,"effect":{"blur":null},"scrim":0.3,"color":"#fff"}])");
  ASSERT_TRUE(list) << list.error().text();
  EXPECT_EQ((*list)[0].quad.size(), 3u);
  EXPECT_FALSE((*list)[0].scrim);
  EXPECT_EQ((*list)[1].effect, MosaicEffect::blur);
  EXPECT_FALSE(json::read<std::vector<LogicalMosaic>>(R"([{"id":"m","cell":4}])"));
  EXPECT_FALSE(json::read<std::vector<LogicalMosaic>>(R"({"id":"m","quad":[],"cell":4})"));
}

TEST(LogicalAnnotations, MosaicsBecomeRegionsInFramePixels) {
  const auto mosaics = must(json::read<std::vector<LogicalMosaic>>(
      R"([{"id":"a","quad":[[0,0],[10,0],[10,5],[0,5]],"cell":4,"scrim":3,"color":"#f00"},
          {"id":"b","quad":[[0,0],[10,0],[10,5]],"cell":4},
          {"id":"c","quad":[[1,1],[2,1],[2,2],[1,2]],"cell":2,"effect":"blur","scrim":-1,"color":"red"},
          {"id":"d","quad":[[1,1],[2,1],[2,2],[1,2]],"cell":2}])"));
  const auto regions = mosaic_regions(mosaics, 2.5);
  ASSERT_EQ(regions.size(), 3u);
  EXPECT_EQ(regions[0].quad, (mosaic::Quad{{{0, 0}, {25, 0}, {25, 12.5}, {0, 12.5}}}));
  EXPECT_EQ(regions[0].cell, 10);
  EXPECT_EQ(regions[0].scrim, 1.0f);
  EXPECT_EQ(regions[0].color, (canvas::Rgb{255, 0, 0}));
  EXPECT_EQ(regions[1].effect, MosaicEffect::blur);
  EXPECT_EQ(regions[1].scrim, 0.0f);
  EXPECT_EQ(regions[1].color, (canvas::Rgb{138, 138, 138}));
  EXPECT_EQ(regions[2].color, (canvas::Rgb{138, 138, 138}));
}

TEST(SceneAnnotations, BoxesAreClippedToThePicture) {
  const PixelPlacement placement{.scale = 2, .origin = {100, 50}, .size = {400, 300}};
  struct Case {
    LogicalBox box;
    std::optional<Box> expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : std::vector<Case>{
           {{60, 35, 10, 10}, Box{20, 20, 20, 20}},
           {{40, 35, 20, 10}, Box{0, 20, 20, 20}},      // half outside on the left
           {{0, 0, 10, 10}, std::nullopt},              // wholly outside
           {{249.8, 35, 10, 10}, Box{400, 20, 1, 20}},  // 0.4 pixels left inside the right edge
           {{55.1, 35, 0.1, 10}, Box{10, 20, 1, 20}},   // 10.2 to 10.4
           {{60, 35, -5, 10}, std::nullopt},
           {{nan, 35, 5, 10}, std::nullopt},
           {{1e308, 35, 1e308, 10}, std::nullopt},
           {{-1e308, 35, 1e308, 10}, std::nullopt},
       }) {
    EXPECT_EQ(box_to_pixels(c.box, placement), c.expected) << c.box[0] << "," << c.box[2];
  }
  EXPECT_EQ(box_to_pixels({-1e300, 35, 1.5e300, 10}, placement), (Box{0, 20, 400, 20}));
}

TEST(SceneAnnotations, EachKindKeepsItsFields) {
  const PixelPlacement placement{.scale = 2, .origin = {100, 50}, .size = {400, 300}};
  const std::vector<LogicalAnnotation> scene = {
      LogicalFreehand{.id = "a1",
                      .order = 1,
                      .bbox = {60, 35, 10, 10},
                      .enclosed_bbox = LogicalBox{0, 0, 5, 5},
                      .color = "#f00",
                      .angle = 0.5},
      LogicalArrow{.id = "a2", .order = 2, .from = {0, 0}, .to = {100, 60}, .color = "#0f0", .head = "arrow"},
      LogicalArrow{.id = "a3", .order = 3, .from = {250, 60}, .to = {300, 80}, .color = "#0f0"},  // corner at x = W
      LogicalArrow{.id = "a4", .order = 4, .from = {251, 60}, .to = {300, 80}, .color = "#0f0"},
      LogicalText{.id = "a5", .order = 5, .bbox = {0, 0, 1, 1}, .content = "gone"},
      LogicalShape{.id = "a6", .order = 6, .shape = "ellipse", .bbox = {60, 35, 10, 10}, .color = "#00f"},
      LogicalImage{.id = "a7", .order = 7, .bbox = {60, 35, 10, 10}, .src = "data:image/png;base64,AAAA"},
      LogicalMosaicElement{.id = "a8", .order = 8, .bbox = {60, 35, 10, 10}, .cell = 4.3, .scrim = 0, .color = "#123"},
      LogicalMosaicElement{.id = "a9",
                           .order = 9,
                           .bbox = {60, 35, 10, 10},
                           .cell = 4,
                           .effect = MosaicEffect::blur,
                           .scrim = 0.3,
                           .color = "#123"},
  };
  const auto out = to_pixels(scene, placement);
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(json::write(out),
            json::write(std::vector<Annotation>{
                Freehand{.id = "a1", .order = 1, .bbox = {20, 20, 20, 20}, .color = "#f00", .angle = 0.5},
                Arrow{.id = "a2", .order = 2, .from = {-100, -50}, .to = {100, 70}, .color = "#0f0", .head = "arrow"},
                Arrow{.id = "a3", .order = 3, .from = {400, 70}, .to = {500, 110}, .color = "#0f0"},
                Shape{.id = "a6", .order = 6, .shape = "ellipse", .bbox = {20, 20, 20, 20}, .color = "#00f"},
                Image{.id = "a7", .order = 7, .bbox = {20, 20, 20, 20}, .path = "data:image/png;base64,AAAA"},
                Mosaic{.id = "a8", .order = 8, .bbox = {20, 20, 20, 20}, .cell = 9},
                Mosaic{.id = "a9",
                       .order = 9,
                       .bbox = {20, 20, 20, 20},
                       .cell = 8,
                       .effect = "blur",
                       .scrim = 0.3,
                       .color = "#123"},
            }));
  // The freehand's enclosed box lay outside: it is written as null, and so is the guess.
  EXPECT_THAT(json::write(out[0]), ::testing::HasSubstr(R"("enclosed_bbox":null)"));
  EXPECT_THAT(json::write(out[0]), ::testing::HasSubstr(R"("ocr_guess":null)"));
}

}  // namespace
}  // namespace velnor::captures::annot
