#include <spng.h>

#include <cmath>

#include "base/utility.hpp"
#include "image/capture_shot.hpp"
#include "image/png.hpp"
#include "support/testing.hpp"

namespace velnor::image {
namespace {

using ::testing::Each;
using testing::must;

/// Each pixel tells its place: the first byte is its column, the second its row.
RgbaImage numbered(std::uint32_t width, std::uint32_t height) {
  RgbaImage picture{width, height};
  for (std::uint32_t i = 0; i < width * height; ++i) {
    picture.bytes.insert(picture.bytes.end(), {std::uint8_t(i % width), std::uint8_t(i / width), 200, 255});
  }
  return picture;
}

BgraView as_frame(const RgbaImage& pixels) { return {pixels.width, pixels.height, pixels.bytes}; }

RgbaImage decoded(Result<std::string> png) { return decode_rgba_png(must(std::move(png))).value(); }

/// A sound, black file of any kind.
std::string black_png(spng_ihdr header) {
  const Handle<spng_ctx, spng_ctx_free> codec(spng_ctx_new(SPNG_CTX_ENCODER));
  spng_set_option(codec.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(codec.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_set_option(codec.get(), SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
  spng_set_ihdr(codec.get(), &header);
  const std::size_t channels = header.color_type == SPNG_COLOR_TYPE_TRUECOLOR ? 3 : 4;
  const Bytes pixels(channels * header.bit_depth / 8 * header.width * header.height);
  int status = spng_encode_image(codec.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  EXPECT_EQ(status, SPNG_OK);
  std::size_t size = 0;
  const Handle<char, std::free> file(static_cast<char*>(spng_get_png_buffer(codec.get(), &size, &status)));
  return {file.get(), size};
}

TEST(Pixels, RectanglesAreClampedAndRegionsRounded) {
  EXPECT_EQ((PixelRect{5000, 0, 0, 10}.clamped(1920, 1080)), (PixelRect{1919, 0, 1, 10}));
  EXPECT_EQ((PixelRect{1900, 1070, ~0u, ~0u}.clamped(1920, 1080)), (PixelRect{1900, 1070, 20, 10}));

  EXPECT_EQ(region_to_pixels({-0.2, 0.1, 0.5, 2}, 100, 45), (PixelRect{0, 5, 30, 40}));
  EXPECT_EQ(region_to_pixels({0.5, 0.5, 0, 0.2}, 100, 45), std::nullopt);
  EXPECT_EQ(region_to_pixels({NAN, 0, 1, 1}, 100, 45), std::nullopt);
}

TEST(Pixels, BlendingRoundsAndKeepsThePicturesAlpha) {
  RgbaImage picture{4, 1, {0, 0, 0, 9, 0, 0, 0, 9, 7, 7, 7, 9, 7, 7, 7, 9}};
  composite_layer(picture, {}, {4, 1, {255, 0, 100, 128, 255, 255, 255, 1, 1, 2, 3, 255, 99, 99, 99, 0}}, {});
  EXPECT_EQ(picture.bytes, (Bytes{128, 0, 50, 9, 1, 1, 1, 9, 1, 2, 3, 9, 7, 7, 7, 9}));
}

TEST(Pixels, ALayerIsClippedToThePicture) {
  const RgbaImage blank{2, 2, Bytes(16)};
  const auto laid_at = [&](Origin origin) {
    RgbaImage picture = blank;
    composite_layer(picture, {10, 20}, numbered(3, 3), origin);
    return picture.bytes;
  };
  EXPECT_EQ(laid_at({8, 19}), (Bytes{2, 1, 200, 0, 0, 0, 0, 0, 2, 2, 200, 0, 0, 0, 0, 0}));
  for (const Origin away : {Origin{10, 22}, {7, 20}, {INT64_MIN, INT64_MAX}}) EXPECT_EQ(laid_at(away), blank.bytes);
}

TEST(Pixels, ResamplingIsBilinearAboutPixelCentres) {
  const RgbaImage pair{2, 1, {0, 10, 255, 0, 100, 12, 255, 255}};
  EXPECT_EQ(resample(pair, 4, 1)->bytes, (Bytes{0, 10, 255, 0, 25, 11, 255, 64, 75, 12, 255, 191, 100, 12, 255, 255}));
  EXPECT_EQ(resample(numbered(4, 8), 1, 2)->bytes, (Bytes{2, 2, 200, 255, 2, 6, 200, 255}));
  EXPECT_EQ(resample(pair, 0, 1), std::nullopt);
  EXPECT_EQ(resample({2, 2, pair.bytes}, 1, 1), std::nullopt);
}

TEST(Pixels, LumaRasterKeepsAboutThreeHundredColumns) {
  for (const auto [width, height, columns, rows] : {std::array{3024u, 1964u, 336u, 219u}, {639, 3, 639, 3}}) {
    const auto raster = downscale_luma(Bytes(width * height * 4, 255), width, height, {0.5, 0.25, 0});
    EXPECT_EQ(std::pair(raster.width, raster.height), std::pair(columns, rows));
    EXPECT_EQ(raster.bytes, Bytes(columns * rows, 191));
  }
  // Columns 100 and 101 of rows 0 and 1 are truncated to 52, 52, 53 and 53 before they are averaged.
  EXPECT_EQ(downscale_luma(numbered(640, 2).bytes, 640, 2, kRgbaLuma).bytes[50], 52);
}

TEST(Png, OnlySoundEightBitRgbaIsDecoded) {
  const RgbaImage picture = numbered(40, 30);
  const std::string png = must(encode_png_with(picture, PngCompression::fast));
  EXPECT_EQ(decode_rgba_png(png), picture);

  const std::string refused[] = {"", "not a picture", png.substr(0, png.size() / 2),
                                 black_png({2, 2, 8, SPNG_COLOR_TYPE_TRUECOLOR}),
                                 black_png({2, 2, 16, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA})};
  for (const auto& file : refused) EXPECT_EQ(decode_rgba_png(file), std::nullopt);
}

TEST(Png, ALongScrollingCaptureIsDecodedButNotAnythingLarger) {
  EXPECT_TRUE(decode_rgba_png(black_png({2000, 12'000, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA})).has_value());
  EXPECT_FALSE(decode_rgba_png(black_png({8192, 4097, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA})).has_value());
}

TEST(Png, DataUrlsGiveBackTheirFileAndNothingElse) {
  const std::string file = must(encode_png_with_density(numbered(3, 2), 2835));
  EXPECT_EQ(png_of_data_url(png_data_url(file)), file);
  for (const std::string_view url :
       {"data:image/jpeg;base64,AAAA", "data:image/png,AAAA", "data:image/png;base64,A", "image/png;base64,AAAA", ""}) {
    EXPECT_EQ(png_of_data_url(url), std::nullopt) << url;
  }
}

TEST(CaptureShot, AFrameIsCroppedAndTurnedToRgba) {
  const RgbaImage pixels = numbered(10, 4);
  const RgbaImage whole{10, 4, bgra_to_rgba(pixels.bytes)};
  EXPECT_EQ(decoded(frame_to_png(as_frame(pixels), Region{0.8, 0.75, 5, 5})),
            (RgbaImage{2, 1, {200, 3, 8, 255, 200, 3, 9, 255}}));
  EXPECT_EQ(decoded(frame_to_png(as_frame(pixels), Region{0.5, 0.5, 0, 0.2})), whole);
  EXPECT_EQ(decoded(preview_png(as_frame(pixels))), whole);
  EXPECT_FALSE(preview_png({}));
}

TEST(CaptureShot, InkLiesOverTheMarkAndBothStayPutUnderACrop) {
  const RgbaImage base{4, 1, Bytes(16, 50)};
  const FlattenLayers layers{.mark = {{{2, 1, Bytes(8, 255)}, {2, 0}}},
                             .ink = RgbaImage{4, 1, {9, 9, 9, 255, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 255}}};
  const PixelRect rect{1, 0, 99, 99};

  const auto [clean, flattened] = must(reflatten_png(base, layers, rect));
  EXPECT_THAT(decoded(clean).bytes, Each(50));
  EXPECT_EQ(decoded(flattened).bytes, (Bytes{50, 50, 50, 50, 255, 255, 255, 50, 1, 2, 3, 50}));
  EXPECT_EQ(must(composite_flattened_png(as_frame(base), layers, rect)), flattened);
  EXPECT_EQ(must(reflatten_png(base, {}, rect)).flattened, clean);
}

}  // namespace
}  // namespace velnor::image
