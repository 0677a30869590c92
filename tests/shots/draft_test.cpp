#include "shots/draft.hpp"

#include <gtest/gtest.h>

#include "base/time_text.hpp"
#include "cursor/registry.hpp"
#include "image/png.hpp"
#include "support/testing.hpp"

namespace velnor::shots {
namespace {

TEST(TidyUrl, KeepsHostAndPathOfWebAddressesOnly) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"  HTTPS://ada:secret@Example.org/Docs/Page/?q=1#top ", "Example.org/Docs/Page"},
      {"http://example.org", "example.org"},
      {"http://example.org///", "example.org"},
      {"https://a@b@host.example/x", "host.example/x"},
      {"ftp://example.org/file", std::nullopt},
      {"example.org/path", std::nullopt},
      {"https:///path", std::nullopt},
      {"https://user@/path", std::nullopt},
  };
  for (const auto& [url, tidy] : cases) EXPECT_EQ(tidy_url(url), tidy) << url;
}

TEST(Stamp, CutsToMillisecondsAndDropsTrailingZeros) {
  const WallTime at = *parse_rfc3339("2026-12-29T02:03:04Z");
  EXPECT_EQ(stamp(at), "2026-12-29T02:03:04Z");
  EXPECT_EQ(stamp(at + std::chrono::microseconds(250'900)), "2026-12-29T02:03:04.25Z");
  EXPECT_EQ(stamp(at + std::chrono::microseconds(123'456)), "2026-12-29T02:03:04.123Z");
}

TEST(CropPixels, RoundsClampsAndIgnoresEmptyCrops) {
  struct Case {
    Rect crop;
    std::optional<image::PixelRect> pixels;
  };
  const Case cases[] = {
      {{0.25, 0.25, 0.5, 0.5}, image::PixelRect{480, 270, 960, 540}},
      {{-0.5, 0.5, 2, 2}, image::PixelRect{0, 540, 1920, 540}},
      {{0.5, 0.5, 0.0001, 0.5}, std::nullopt},
      {{0.3, 0.1, 0.2, 0}, std::nullopt},
      {{0.00027, 0, 0.5, 1}, image::PixelRect{1, 0, 960, 1080}},
  };
  for (const auto& [crop, pixels] : cases) {
    EXPECT_EQ(crop_pixels(crop, 1920, 1080), pixels) << crop.x << "," << crop.y << "," << crop.width;
  }
}

CaptureDraft draft_of(std::uint32_t width, std::uint32_t height) {
  auto frame = std::make_shared<capture::RawFrame>();
  frame->format = capture::CaptureFormat::bgra;
  frame->width = width;
  frame->height = height;
  frame->bytes.assign(std::size_t{width} * height * 4, 0x80);
  return {.scale = 1.0, .source = "display:1", .frame = frame};
}

TEST(Finish, CropsAndNamesThePointerAfterTheScenesCounter) {
  CaptureDraft draft = draft_of(200, 100);
  // The overlay draws this texture itself, so the picture gets no sprite but the sidecar still marks the pointer.
  draft.pointer = cursor::CursorMark{.at = {150, 60}, .style = {.off = false, .texture = "arrowhead"}};
  const auto data = testing::temp_dir();
  const cursor::Registry cursors(data.path(), cursor::NameTable({}));

  auto files = finish(draft, Rect{0.5, 0.5, 0.5, 0.5}, cursors);
  ASSERT_TRUE(files) << files.error().text();
  const auto base = image::decode_rgba_png(files->base_png);
  ASSERT_TRUE(base);
  EXPECT_EQ(base->width, 100U);
  EXPECT_EQ(base->height, 50U);
  EXPECT_EQ(files->sidecar.frame.size_px, (std::array<std::uint32_t, 2>{100, 50}));
  EXPECT_EQ(files->sidecar.context.crop_origin_px, (std::array<std::uint32_t, 2>{100, 50}));
  ASSERT_EQ(files->sidecar.annotations.size(), 1U);
  const auto& pointer = std::get<captures::annot::Cursor>(files->sidecar.annotations[0]);
  EXPECT_EQ(pointer.id, "a1");
  EXPECT_EQ(pointer.at, (captures::annot::Point{50, 10}));
  ASSERT_TRUE(files->edit_source);
  EXPECT_EQ(files->edit_source->area, (Rect{0.5, 0.5, 0.5, 0.5}));
  EXPECT_EQ(image::decode_rgba_png(files->edit_source->frame_png)->width, 200U);

  draft.scene = SceneExport{.next = 7};
  draft.pointer->at = {10, 10};
  files = finish(draft, std::nullopt, cursors);
  ASSERT_TRUE(files) << files.error().text();
  EXPECT_EQ(std::get<captures::annot::Cursor>(files->sidecar.annotations.at(0)).id, "a7");
  EXPECT_FALSE(files->edit_source->area);
  EXPECT_EQ(files->edit_source->frame_png, files->base_png) << "uncropped, the source is the base";

  draft.pointer->at = {150, 60};
  files = finish(draft, Rect{0, 0, 0.5, 0.5}, cursors);
  ASSERT_TRUE(files) << files.error().text();
  EXPECT_TRUE(files->sidecar.annotations.empty()) << "a pointer outside the crop is not annotated";
}

}  // namespace
}  // namespace velnor::shots
