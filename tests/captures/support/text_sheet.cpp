#include "captures/support/text_sheet.hpp"

#include <pango/pangocairo.h>

#include "image/png.hpp"
#include "support/testing.hpp"

namespace velnor::testing {

std::pair<image::RgbaImage, std::vector<TextSheet::Drawn>> TextSheet::render() const {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(height));
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* face = pango_font_description_from_string(font.c_str());
  pango_layout_set_font_description(layout, face);
  std::vector<Drawn> drawn;
  for (const auto& [text, at] : lines) {
    pango_layout_set_text(layout, text.c_str(), -1);
    cairo_move_to(cr, at[0], at[1]);
    pango_cairo_show_layout(cr, layout);
    PangoRectangle ink;
    pango_layout_get_pixel_extents(layout, &ink, nullptr);
    drawn.push_back({text, {at[0] + ink.x, at[1] + ink.y, ink.width, ink.height}});
  }
  pango_font_description_free(face);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  image::RgbaImage picture{width, height, image::Bytes(std::size_t{width} * height * 4)};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* in = data + std::size_t(y) * stride + std::size_t{x} * 4;  // blue, green, red, unused
      std::uint8_t* out = picture.bytes.data() + picture.offset(x, y);
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = 255;
    }
  }
  cairo_surface_destroy(surface);
  return {std::move(picture), std::move(drawn)};
}

std::pair<std::string, std::vector<TextSheet::Drawn>> TextSheet::render_png() const {
  auto [picture, drawn] = render();
  return {must(image::encode_png_with(picture, image::PngCompression::fastest)), std::move(drawn)};
}

}  // namespace velnor::testing
