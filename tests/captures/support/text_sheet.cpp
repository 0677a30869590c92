#include "captures/support/text_sheet.hpp"

#include <pango/pangocairo.h>

#include "image/png.hpp"
#include "support/testing.hpp"

namespace velnor::testing {

std::pair<image::RgbaImage, std::vector<TextSheet::Drawn>> TextSheet::render() const {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(height));
  cairo_t* cr = cairo_create(surface);
  const auto colour = [&](std::uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
  };
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  for (const auto& [box, fill, round] : panels) {
    colour(fill);
    if (round) {
      cairo_save(cr);
      cairo_translate(cr, box[0] + box[2] / 2.0, box[1] + box[3] / 2.0);
      cairo_scale(cr, box[2] / 2.0, box[3] / 2.0);
      cairo_arc(cr, 0, 0, 1, 0, 2 * G_PI);
      cairo_restore(cr);
    } else {
      cairo_rectangle(cr, box[0], box[1], box[2], box[3]);
    }
    cairo_fill(cr);
  }
  PangoLayout* layout = pango_cairo_create_layout(cr);
  std::vector<Drawn> drawn;
  for (const auto& [text, at, ink_colour, own_font] : lines) {
    PangoFontDescription* face = pango_font_description_from_string((own_font.empty() ? font : own_font).c_str());
    pango_layout_set_font_description(layout, face);
    pango_font_description_free(face);
    colour(ink_colour);
    pango_layout_set_text(layout, text.c_str(), -1);
    cairo_move_to(cr, at[0], at[1]);
    pango_cairo_show_layout(cr, layout);
    PangoRectangle ink;
    pango_layout_get_pixel_extents(layout, &ink, nullptr);
    drawn.push_back({text, {at[0] + ink.x, at[1] + ink.y, ink.width, ink.height}});
  }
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
