#include "platform/clipboard.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/glib.hpp"
#include "base/logging.hpp"
#include "image/png.hpp"
#include "platform/linux/shell/callbacks.hpp"

namespace velnor::platform {
namespace {

constexpr logging::Logger kLog{"velnor::platform::clipboard"};

/// What a file manager pastes: a list of file URIs, and GNOME's own form of it, which also says "copy" rather than
/// "cut".
constexpr const char* kUriList = "text/uri-list";
constexpr const char* kGnomeFiles = "x-special/gnome-copied-files";
constexpr const char* kPng = "image/png";
constexpr const char* kTiff = "image/tiff";

enum Target : guint { kText, kUris, kGnome };

/// Lives while the clipboard offers it: GTK deletes it when another owner takes over.
struct Offer {
  std::optional<std::string> text;
  std::string uri_list;
  std::string gnome_files;

  static void give(GtkClipboard*, GtkSelectionData* data, guint target, gpointer offer) {
    const auto& self = *static_cast<const Offer*>(offer);
    const std::string& bytes = target == kText ? *self.text : target == kUris ? self.uri_list : self.gnome_files;
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>(bytes.data()),
                           static_cast<gint>(bytes.size()));
  }
  static void drop(GtkClipboard*, gpointer offer) { delete static_cast<Offer*>(offer); }
};

std::string file_uri(const fs::path& path) {
  const fs::path absolute = path.is_absolute() ? path : fs::absolute(path);
  const glib::String uri(g_filename_to_uri(absolute.c_str(), nullptr, nullptr));
  return uri ? uri.get() : "file://" + absolute.string();
}

/// An image that another program offers as TIFF, as PNG; none when it can't be read or holds too many pixels.
std::optional<std::string> tiff_as_png(std::span<const guchar> tiff) {
  const auto loader = glib::Object<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_mime_type(kTiff, nullptr));
  if (!loader) return std::nullopt;
  bool too_large = false;
  gtk::connect(
      loader.get(), "size-prepared", &too_large, [](GdkPixbufLoader* self, gint width, gint height, bool* big) {
        *big = width <= 0 || height <= 0 ||
               static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > image::kMaxDecodedPixels;
        // The loader then keeps a single pixel rather than the whole of a forged size.
        if (*big) gdk_pixbuf_loader_set_size(self, 1, 1);
      });
  const bool written = gdk_pixbuf_loader_write(loader.get(), tiff.data(), tiff.size(), nullptr) != FALSE;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr) != FALSE;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!written || !closed || too_large || pixbuf == nullptr || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return std::nullopt;
  }
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (channels != 3 && channels != 4) return std::nullopt;
  image::RgbaImage picture{.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf)),
                           .height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf))};
  picture.bytes.resize(std::size_t{picture.width} * picture.height * image::kBytesPerPixel);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const guchar* from = pixels + y * stride;
    for (std::uint32_t x = 0; x < picture.width; ++x, from += channels) {
      std::uint8_t* to = picture.bytes.data() + picture.offset(x, y);
      const std::uint8_t alpha = channels == 4 ? from[3] : 0xff;
      // The TIFF loader hands colours over multiplied by their alpha, which PNG doesn't.
      for (int c = 0; c < 3; ++c) {
        to[c] = alpha == 0xff || alpha == 0
                    ? from[c]
                    : static_cast<std::uint8_t>(std::min(255, (from[c] * 255 + alpha / 2) / alpha));
      }
      to[3] = alpha;
    }
  }
  auto png = image::encode_png_with(picture, image::PngCompression::fast);
  if (!png) {
    kLog.warn("clipboard: the image could not be made PNG: {}", png.error().text());
    return std::nullopt;
  }
  return std::move(*png);
}

/// One read, from the request of the targets to the text. Each step's callback starts the next.
struct Reading {
  GtkClipboard* clipboard;
  std::move_only_function<void(ClipboardContents)> done;
  ClipboardContents contents;

  static void start(Reading* self) { gtk_clipboard_request_targets(self->clipboard, &Reading::targets, self); }

  static void targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) {
    auto* self = static_cast<Reading*>(data);
    const auto offers = [&](const char* name) {
      const GdkAtom wanted = gdk_atom_intern_static_string(name);
      return std::find(atoms, atoms + std::max(count, 0), wanted) != atoms + std::max(count, 0);
    };
    if (atoms == nullptr || count <= 0) return self->finish();
    if (offers(kPng))
      return gtk_clipboard_request_contents(self->clipboard, gdk_atom_intern_static_string(kPng), &Reading::png, self);
    if (offers(kTiff))
      return gtk_clipboard_request_contents(self->clipboard, gdk_atom_intern_static_string(kTiff), &Reading::tiff,
                                            self);
    self->ask_text();
  }

  static std::span<const guchar> bytes_of(GtkSelectionData* data) {
    if (data == nullptr) return {};
    const gint length = gtk_selection_data_get_length(data);
    if (length <= 0) return {};
    return {gtk_selection_data_get_data(data), static_cast<std::size_t>(length)};
  }

  static void png(GtkClipboard*, GtkSelectionData* data, gpointer reading) {
    auto* self = static_cast<Reading*>(reading);
    const auto bytes = bytes_of(data);
    if (!bytes.empty()) self->contents.png.emplace(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    self->ask_text();
  }

  static void tiff(GtkClipboard*, GtkSelectionData* data, gpointer reading) {
    auto* self = static_cast<Reading*>(reading);
    const auto bytes = bytes_of(data);
    if (!bytes.empty()) self->contents.png = tiff_as_png(bytes);
    self->ask_text();
  }

  void ask_text() { gtk_clipboard_request_text(clipboard, &Reading::text, this); }

  static void text(GtkClipboard*, const gchar* text, gpointer reading) {
    auto* self = static_cast<Reading*>(reading);
    if (text != nullptr && *text != '\0') self->contents.text = text;
    self->finish();
  }

  void finish() {
    auto callback = std::move(done);
    auto result = std::move(contents);
    delete this;
    callback(std::move(result));
  }
};

class GtkClipboardAccess final : public Clipboard {
 public:
  GtkClipboardAccess() : clipboard_(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)) {}

  bool write(const std::optional<std::string>& text, std::span<const fs::path> files) override {
    gtk_clipboard_clear(clipboard_);
    auto offer = std::make_unique<Offer>();
    std::vector<GtkTargetEntry> targets;
    if (text) {
      offer->text = *text;
      targets.push_back({const_cast<gchar*>("UTF8_STRING"), 0, kText});
      targets.push_back({const_cast<gchar*>("text/plain;charset=utf-8"), 0, kText});
    }
    if (!files.empty()) {
      offer->gnome_files = "copy";
      for (const fs::path& file : files) {
        const std::string uri = file_uri(file);
        offer->uri_list += uri + "\r\n";
        offer->gnome_files += "\n" + uri;
      }
      targets.push_back({const_cast<gchar*>(kUriList), 0, kUris});
      targets.push_back({const_cast<gchar*>(kGnomeFiles), 0, kGnome});
    }
    Offer* offered = offer.get();
    if (gtk_clipboard_set_with_data(clipboard_, targets.data(), static_cast<guint>(targets.size()), &Offer::give,
                                    &Offer::drop, offered) == FALSE) {
      return false;
    }
    static_cast<void>(offer.release());  // GTK owns it now.
    return true;
  }

  void read(std::move_only_function<void(ClipboardContents)> done) override {
    auto* reading = new Reading{.clipboard = clipboard_, .done = std::move(done), .contents = {}};
    // GTK answers at once when this process owns the clipboard: the first step waits for the loop.
    gtk::post([reading] { Reading::start(reading); });
  }

 private:
  GtkClipboard* clipboard_;
};

}  // namespace

std::unique_ptr<Clipboard> open_clipboard() { return std::make_unique<GtkClipboardAccess>(); }

}  // namespace velnor::platform
