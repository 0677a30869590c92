#include "captures/text_boxes.hpp"

#include "captures/code_source.hpp"
#include "support/testing.hpp"

namespace velnor::captures::code {
namespace {

using velnor::testing::error_of;
using velnor::testing::must;

ax::UiNode node(std::string id, std::optional<std::string> value, std::array<std::int64_t, 4> bbox,
                std::vector<ax::UiNode> children = {}) {
  return {.id = std::move(id),
          .role = "AXStaticText",
          .value = std::move(value),
          .bbox = bbox,
          .children = std::move(children)};
}

TEST(TextBoxes, OfferElementsWithTextThatShowAndAreBigEnough) {
  ax::UiNode covered = node("0", "hidden", {0, 0, 500, 40},
                            {node("0/0", "  x ", {10, 10, 100, 20}), node("0/1", "   ", {10, 40, 100, 20}),
                             node("0/2", std::nullopt, {10, 70, 100, 20})});
  covered.covered = true;
  ax::UiNode cut = node("1", "long text", {0, 100, 200, 30});
  cut.value_len = 5000;
  const ax::UiPass pass{
      .engine = "macos-ax",
      .windows = {{.id = "w1", .app = "Editor", .root = covered},
                  {.id = "w2",
                   .app = "Editor",
                   .root = node("root", std::nullopt, {0, 0, 1000, 1000},
                                {cut, node("narrow", "a", {0, 300, 2, 20}), node("wide", "b", {0, 300, 3, 20}),
                                 node("flat", "c", {0, 400, 100, 2}), node("tall", "d", {0, 400, 100, 3})})}}};

  const auto boxes = text_boxes(pass, 1000, 1000);
  std::vector<std::string> ids;
  for (const auto& box : boxes) ids.push_back(box.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"w1#0/0", "w2#1", "w2#wide", "w2#tall"}));
  EXPECT_EQ(boxes[0].text, "  x ");
  EXPECT_EQ(boxes[0].rect, (std::array<double, 4>{0.01, 0.01, 0.1, 0.02}));
  EXPECT_FALSE(boxes[0].truncated);
  EXPECT_TRUE(boxes[1].truncated);
  EXPECT_EQ(json::write(boxes[0]), R"({"id":"w1#0/0","text":"  x ","rect":[0.01,0.01,0.1,0.02]})");
  EXPECT_THAT(json::write(boxes[1]), ::testing::EndsWith(R"("truncated":true})"));
  // A picture without a size counts as one pixel: every box is then far more than 0.2 % of it.
  EXPECT_EQ(text_boxes(pass, 0, 0).size(), 6u);
}

TEST(TextBoxes, RecognisedLinesKeepTheirIdsAndTextAndAreNeverTruncated) {
  const ocr::TextPass pass{
      .engine = "apple-vision",
      .lines = {{.id = "t1", .text = " ok ", .bbox = {100, 50, 300, 20}, .confidence = 0.9},
                {.id = "t2", .text = "dot", .bbox = {0, 90, 2, 20}, .confidence = 0.9},
                {.id = "t3", .text = "wide", .bbox = {0, 90, 3, 20}, .confidence = 0.9, .clipped = true}}};
  const auto boxes = line_boxes(pass, 1000, 500);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], (TextBox{.id = "t1", .text = " ok ", .rect = {0.1, 0.1, 0.3, 0.04}}));
  EXPECT_EQ(boxes[1].id, "t3");
  EXPECT_FALSE(boxes[1].truncated);
  EXPECT_EQ(line_boxes(pass, 0, 0).size(), 3u);
}

TEST(TextBoxes, CodeSourcesReadWithTheirDefaultsAndRefuseWhatIsMisshapen) {
  const CodeSource minimal = must(json::read<CodeSource>(R"({"text": "x", "lang": "plain", "theme": "dark"})"));
  EXPECT_EQ(minimal, (CodeSource{.text = "x", .lang = "plain", .theme = "dark"}));
  EXPECT_EQ(must(json::read<CodeSource>(R"(["x", "plain", "dark"])")), minimal);
  EXPECT_FALSE(must(json::read<CodeSource>(R"({"text": "x", "lang": "l", "theme": "t", "frame": null})")).frame);
  EXPECT_EQ(
      must(json::read<CodeSource>(R"({"text": "x", "lang": "l", "theme": "t", "origin": {"typed": null}})")).origin,
      CodeOrigin::typed);
  for (const std::string_view bad : {R"({"lang": "l", "theme": "t"})", R"({"text": "x", "lang": "l", "theme": "t",
      "filename": null})",
                                     R"({"text": "x", "lang": "l", "theme": "t", "origin": null})",
                                     R"({"text": "x", "lang": "l", "theme": "t", "origin": "pasted"})",
                                     R"(["x", "plain"])", R"(["x", "l", "t", "", null, "typed", 7])", "null", "3"}) {
    EXPECT_FALSE(json::read<CodeSource>(bad)) << bad;
  }
  EXPECT_THAT(error_of(json::read<CodeSource>(R"({"lang": "l", "theme": "t"})")),
              ::testing::HasSubstr("missing field `text`"));
}

}  // namespace
}  // namespace velnor::captures::code
