// Grabs of the real screen, through the same path that every capture takes.
#include "ax/actions.hpp"
#include "ax/support/sample_app.hpp"
#include "ax/walk.hpp"
#include "capture/screen_services.hpp"
#include "captures/ocr.hpp"
#include "cursor/registry.hpp"
#include "hub/support/test_hub.hpp"
#include "image/png.hpp"
#include "platform/linux/input_services.hpp"
#include "platform/linux/screen_services.hpp"
#include "platform/linux/text_recognition.hpp"
#include "shots/draft.hpp"
#include "support/manual_clock.hpp"

namespace velnor::shots {
namespace {

using testing::eventually;
using testing::must;

/// The pointer stands where the test puts it.
class PlacedCursor final : public platform::Cursor {
 public:
  std::optional<Point> at;

  std::optional<Point> location() override { return at; }
  std::optional<std::uint32_t> seed() override { return std::nullopt; }
  std::optional<platform::NativeShape> read_shape() override { return std::nullopt; }
  std::optional<image::RgbaImage> standard_shape(std::string_view) override { return std::nullopt; }
};

class Grabbing : public ::testing::Test, public testing::RealDesktop {
 protected:
  Shutter shutter(platform::Cursor& pointer) {
    return {.backend = screen.backend(),
            .sources = screen.sources(),
            .geometry = screen.geometry(),
            .cursor = pointer,
            .cursors = cursors,
            .hub = hub};
  }

  captures::annot::CaptureFiles shot(platform::Cursor& pointer) {
    const CaptureDraft draft = must(grab(shutter(pointer), display()));
    return must(finish(draft, std::nullopt, cursors));
  }

  testing::ManualClock clock;
  testing::TestHub hub{clock};
  capture::ScreenServices screen{hub, must(platform::open_screen_system())};
  fsutil::TempDir data = testing::temp_dir();
  cursor::Registry cursors{data.path(), cursor::NameTable({})};
};

TEST_F(Grabbing, ThePointerIsMarkedOnlyInsideTheFrame) {
  const Rect rect = screen.geometry().source_rect(display()).value();
  PlacedCursor pointer;
  pointer.at = Point{rect.x + rect.width, rect.y + 10};
  const CaptureDraft outside = must(grab(shutter(pointer), display()));
  EXPECT_FALSE(outside.pointer) << "x = the frame's width is past its last column";
  EXPECT_TRUE(must(finish(outside, std::nullopt, cursors)).sidecar.annotations.empty());

  pointer.at = Point{rect.x, rect.y + 10};
  const auto files = shot(pointer);
  ASSERT_EQ(files.sidecar.annotations.size(), 1u);
  const auto& mark = std::get<captures::annot::Cursor>(files.sidecar.annotations[0]);
  EXPECT_EQ(mark.id, "a1");
  EXPECT_EQ(mark.at, (captures::annot::Point{0, 10}));
}

/// Where the dark pixels of a piece of the frame lie: x, y, width and height.
std::optional<std::array<std::int64_t, 4>> ink_in(const image::RgbaImage& picture, const protocol::Frame& area) {
  std::int64_t left = INT64_MAX, top = INT64_MAX, right = -1, bottom = -1;
  const auto x0 = std::int64_t(area[0]), y0 = std::int64_t(area[1]);
  for (std::int64_t y = y0; y < y0 + std::int64_t(area[3]); ++y) {
    for (std::int64_t x = x0; x < x0 + std::int64_t(area[2]); ++x) {
      const std::uint8_t* pixel = picture.bytes.data() + picture.offset(std::uint32_t(x), std::uint32_t(y));
      if (0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2] >= 128) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  return std::array{left, top, right - left + 1, bottom - top + 1};
}

TEST_F(Grabbing, TheSamplesTableReadsRowByRowWhereItShows) {
  const testing::SampleApp app{desktop, {{"Main", 100, 100}}};
  const std::string main = app.source("Main");
  const auto tree = [&] { return ax::window_walk(desktop, main); };
  ASSERT_TRUE(ax::activate_node(desktop, main, testing::node_labelled(tree(), "Table").id,
                                {protocol::AxActionKind::press, ""}));
  std::vector<protocol::AxNode> rows;
  ASSERT_TRUE(eventually([&] {
    const auto walked = tree();
    const auto* table = walked ? testing::find_node(*walked, "table") : nullptr;
    if (table == nullptr || !table->frame) return false;
    rows.clear();
    for (const auto& row : table->children) {
      const auto& [x, y, w, h] = row.frame.value_or(protocol::Frame{});
      const auto& [tx, ty, tw, th] = *table->frame;
      if (row.label && row.label->starts_with("Line ") && y >= ty && y + h <= ty + th) rows.push_back(row);
    }
    return rows.size() >= 10;
  }));

  PlacedCursor away;
  const auto files = shot(away);
  const auto picture = image::decode_rgba_png(files.flattened_png).value();
  const auto recognizer = platform::open_text_recognizer();
  const auto pass = captures::ocr::read(files.flattened_png, *recognizer);
  ASSERT_TRUE(pass) << pass.error().text();

  for (std::size_t i = 0; i < pass->lines.size(); ++i) EXPECT_EQ(pass->lines[i].id, fmt::format("t{}", i + 1));
  std::size_t last = 0;
  for (const auto& row : rows) {
    const auto found = std::ranges::find(pass->lines, *row.label, &captures::ocr::TextLine::text);
    ASSERT_NE(found, pass->lines.end()) << *row.label << " is not read exactly";
    const auto index = std::size_t(found - pass->lines.begin());
    EXPECT_GT(index + 1, last) << *row.label << " comes before the row above it";
    last = index + 1;
    const auto ink = ink_in(picture, row.frame.value()).value();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(found->bbox[k], ink[k], 2) << *row.label << " " << k;
  }
}

}  // namespace
}  // namespace velnor::shots
