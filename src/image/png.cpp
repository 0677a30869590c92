#include "image/png.hpp"

#include <spng.h>

#include "base/base64.hpp"
#include "base/utility.hpp"

namespace velnor::image {
namespace {

using Codec = Handle<spng_ctx, spng_ctx_free>;

/// For text and colour profiles, which are compressed too.
constexpr std::size_t kMaxChunkBytes = 64 << 20;

Result<> check(int status) {
  if (status != SPNG_OK) return fail("encoding a PNG: {}", spng_strerror(status));
  return {};
}

int append(spng_ctx*, void* file, void* bytes, std::size_t size) {
  static_cast<std::string*>(file)->append(static_cast<const char*>(bytes), size);
  return SPNG_OK;
}

Result<std::string> encode(const RgbaImage& picture, PngCompression compression,
                           std::optional<std::uint32_t> pixels_per_metre) {
  if (!picture.valid()) return fail("encoding a PNG: no pixels for {}x{}", picture.width, picture.height);

  std::string file;
  const Codec codec(spng_ctx_new(SPNG_CTX_ENCODER));
  spng_ihdr header{picture.width, picture.height, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA};
  const int filters = compression == PngCompression::fastest ? SPNG_FILTER_CHOICE_UP : SPNG_FILTER_CHOICE_ALL;
  TRY(check(spng_set_png_stream(codec.get(), append, &file)));
  TRY(check(spng_set_ihdr(codec.get(), &header)));
  if (pixels_per_metre) {
    spng_phys density{*pixels_per_metre, *pixels_per_metre, 1};
    TRY(check(spng_set_phys(codec.get(), &density)));
  }
  TRY(check(spng_set_option(codec.get(), SPNG_IMG_COMPRESSION_LEVEL, 1)));
  TRY(check(spng_set_option(codec.get(), SPNG_FILTER_CHOICE, filters)));
  TRY(check(spng_encode_image(codec.get(), picture.bytes.data(), picture.offset(0, picture.height), SPNG_FMT_PNG,
                              SPNG_ENCODE_FINALIZE)));
  return file;
}

std::optional<RgbaImage> decode(std::string_view png, bool rgb_too) {
  const Codec codec(spng_ctx_new(0));
  spng_ihdr header{};
  if (spng_set_chunk_limits(codec.get(), kMaxChunkBytes, kMaxChunkBytes) != SPNG_OK ||
      spng_set_png_buffer(codec.get(), png.data(), png.size()) != SPNG_OK ||
      spng_get_ihdr(codec.get(), &header) != SPNG_OK) {
    return std::nullopt;
  }
  const bool rgba = header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  const bool rgb = rgb_too && header.color_type == SPNG_COLOR_TYPE_TRUECOLOR;
  if (!(rgba || rgb) || header.bit_depth != 8) return std::nullopt;
  if (std::uint64_t{header.width} * header.height > kMaxDecodedPixels) return std::nullopt;

  RgbaImage picture{header.width, header.height};
  picture.bytes.resize(picture.offset(0, picture.height));
  if (spng_decode_image(codec.get(), picture.bytes.data(), picture.bytes.size(), rgba ? SPNG_FMT_PNG : SPNG_FMT_RGBA8,
                        0) != SPNG_OK) {
    return std::nullopt;
  }
  return picture;
}

}  // namespace

Result<std::string> encode_png_with(const RgbaImage& picture, PngCompression compression) {
  return encode(picture, compression, std::nullopt);
}

Result<std::string> encode_png_with_density(const RgbaImage& picture, std::uint32_t pixels_per_metre) {
  return encode(picture, PngCompression::fast, pixels_per_metre);
}

std::optional<RgbaImage> decode_rgba_png(std::string_view png) { return decode(png, false); }

std::optional<RgbaImage> decode_rgb_or_rgba_png(std::string_view png) { return decode(png, true); }

namespace {

constexpr std::string_view kPngDataUrl = "data:image/png;base64,";

}  // namespace

std::string png_data_url(std::string_view png) { return std::string(kPngDataUrl) + base64::encode(png); }

std::optional<std::string> png_of_data_url(std::string_view url) {
  if (!url.starts_with(kPngDataUrl)) return std::nullopt;
  auto png = base64::decode(url.substr(kPngDataUrl.size()));
  if (!png) return std::nullopt;
  return *std::move(png);
}

}  // namespace velnor::image
