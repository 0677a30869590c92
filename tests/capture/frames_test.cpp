#include <random>

#include "capture/stream/converter.hpp"
#include "capture/stream/pacer.hpp"
#include "support/testing.hpp"

namespace velnor::capture {
namespace {

/// Noise, in which any row that is stale or misplaced shows.
class NoisyScreen {
 public:
  NoisyScreen(int width, int height) : width_(width), height_(height), pixels_(std::size_t{4} * width * height) {}

  platform::ScreenImage repaint(platform::Rows rows) {
    for (int at = rows.first * width_ * 4; at < rows.end * width_ * 4; ++at)
      pixels_[at] = static_cast<std::uint8_t>(noise_());
    return {pixels_.data(), width_, height_, rows};
  }
  platform::ScreenImage repaint() { return repaint({0, height_}); }

 private:
  int width_, height_;
  std::vector<std::uint8_t> pixels_;
  std::minstd_rand noise_;
};

TEST(FrameConverter, SizesAreEvenAndFitTheCap) {
  struct Case {
    PixelSize source, grid;
    std::optional<PixelSize> cap;
    PixelSize frame;
  };
  const Case cases[] = {
      {{119, 81}, {2, 2}, {}, {118, 80}},
      {{119, 81}, {4, 2}, {}, {116, 80}},
      {{1, 1}, {4, 2}, {}, {2, 2}},
      {{3, 1}, {4, 2}, {}, {2, 2}},
      {{192, 108}, {2, 2}, {{4000, 4000}}, {192, 108}},
      {{192, 108}, {2, 2}, {{128, 128}}, {128, 72}},
      {{192, 108}, {2, 2}, {{500, 55}}, {96, 54}},
      {{192, 108}, {2, 2}, {{0, 0}}, {2, 2}},
  };
  for (const Case& c : cases) {
    NoisyScreen screen(static_cast<int>(c.source.width), static_cast<int>(c.source.height));
    const FramePtr frame = FrameConverter(CaptureFormat::nv12, c.grid, c.cap).convert(screen.repaint());
    EXPECT_EQ(std::pair(frame->width, frame->height), std::pair(c.frame.width, c.frame.height));
    EXPECT_EQ(frame->bytes.size(), (c.frame.width + 3) / 4 * 4 * c.frame.height * 3 / 2);
  }
}

TEST(FrameConverter, PaddingIsZeroAndAlphaOpaque) {
  NoisyScreen screen(6, 4);
  const FramePtr nv12 = FrameConverter(CaptureFormat::nv12, {2, 2}, {}).convert(screen.repaint());
  for (std::size_t row = 0; row < 6; ++row) EXPECT_EQ(nv12->bytes[row * 8 + 6] | nv12->bytes[row * 8 + 7], 0);
  const FramePtr bgra = FrameConverter(CaptureFormat::bgra, {2, 2}, {}).convert(screen.repaint());
  for (std::size_t pixel = 0; pixel < 24; ++pixel) EXPECT_EQ(bgra->bytes[pixel * 4 + 3], 255);
}

TEST(FrameConverter, ConvertingChangedRowsGivesWhatConvertingAllWouldAndSparesHeldFrames) {
  const platform::Rows changes[] = {{0, 1}, {17, 18}, {30, 61}, {120, 121}, {119, 120}, {5, 6}, {0, 121}, {64, 66}};
  for (const CaptureFormat format : {CaptureFormat::nv12, CaptureFormat::bgra}) {
    for (const std::uint32_t cap : {500, 158, 110, 80, 40, 26}) {
      NoisyScreen screen(161, 121);
      FrameConverter converter(format, {2, 2}, PixelSize{cap, cap});
      const FramePtr held = converter.convert(screen.repaint());
      const auto held_bytes = held->bytes;
      for (const platform::Rows rows : changes) {
        const auto image = screen.repaint(rows);
        const FramePtr whole = FrameConverter(format, {2, 2}, PixelSize{cap, cap}).convert(image);
        ASSERT_TRUE(converter.convert(image)->bytes == whole->bytes) << "cap " << cap << ", from row " << rows.first;
      }
      EXPECT_TRUE(held->bytes == held_bytes);
    }
  }
}

TEST(PreferredVideo, IsNv12UnlessTurnedOff) {
  for (const auto& [value, format] : {std::pair(" OFF ", CaptureFormat::bgra), std::pair("0", CaptureFormat::bgra),
                                      std::pair("2", CaptureFormat::nv12), std::pair("", CaptureFormat::nv12)}) {
    const testing::ScopedEnv setting("VELNOR_CAPTURE_NV12", value);
    EXPECT_EQ(preferred_video(), format) << value;
  }
}

TEST(Pacer, HoldsAFloodToTheRateButDelaysNothingAfterAPause) {
  Pacer pacer(60);
  const Instant start = Instant() + 1h;
  Instant now = start;
  for (int frame = 0; frame < 600; ++frame) now += pacer.reserve(now);
  EXPECT_NEAR((now - start) / 1.0s, 9.7, 0.3);

  now += 40ms;
  EXPECT_EQ(pacer.reserve(now), 0s);
  EXPECT_EQ(pacer.reserve(now), 0s);
  EXPECT_GT(pacer.reserve(now), 0s);
}

TEST(Pacer, CatchesUpWithASourceThatPaintsAtItsRate) {
  Pacer pacer(60);
  Instant now = Instant() + 1h;
  for (int extra = 0; extra < 3; ++extra) pacer.reserve(now);
  Duration delay{};
  for (int frame = 0; frame < 60; ++frame) delay = pacer.reserve(now += Duration(1s) / 60);
  EXPECT_EQ(delay, 0s);
}

}  // namespace
}  // namespace velnor::capture
