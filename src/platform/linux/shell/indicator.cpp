#include "platform/linux/shell/indicator.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "base/fsutil.hpp"
#include "base/glib.hpp"
#include "platform/linux/shell/callbacks.hpp"
#include "platform/linux/shell/menus.hpp"

namespace velnor::platform::gtk {
namespace {

using Surface = Handle<cairo_surface_t, cairo_surface_destroy>;

Surface alpha_of(const image::RgbaImage& icon) {
  Surface mask(
      cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(icon.width), static_cast<int>(icon.height)));
  unsigned char* const rows = cairo_image_surface_get_data(mask.get());
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(mask.get()));
  for (std::uint32_t y = 0; y < icon.height; ++y) {
    for (std::uint32_t x = 0; x < icon.width; ++x) rows[y * stride + x] = icon.bytes[icon.offset(x, y) + 3];
  }
  cairo_surface_mark_dirty(mask.get());
  return mask;
}

/// Panels don't tint icons and don't tell their colour. White with a dark edge can be seen on any.
Result<> write_outlined(const image::RgbaImage& icon, const fs::path& file) {
  const Surface mask = alpha_of(icon);
  const Surface picture(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(icon.width), static_cast<int>(icon.height)));
  const Handle<cairo_t, cairo_destroy> canvas(cairo_create(picture.get()));
  const double edge = icon.width / 32.0;
  cairo_set_source_rgba(canvas.get(), 0, 0, 0, 0.35);
  for (const double dx : {-edge, 0.0, edge}) {
    for (const double dy : {-edge, 0.0, edge}) cairo_mask_surface(canvas.get(), mask.get(), dx, dy);
  }
  cairo_set_source_rgb(canvas.get(), 1, 1, 1);
  cairo_mask_surface(canvas.get(), mask.get(), 0, 0);
  const cairo_status_t status = cairo_surface_write_to_png(picture.get(), file.c_str());
  if (status != CAIRO_STATUS_SUCCESS) return fail("writing {}: {}", file, cairo_status_to_string(status));
  return {};
}

/// A panel loads icons by name and caches them, so each picture gets a file and a name of its own.
Result<std::string> icon_name(const image::RgbaImage& icon, const fs::path& folder) {
  std::string name = "velnor-tray-" + glib::take_string(g_compute_checksum_for_data(G_CHECKSUM_SHA1, icon.bytes.data(),
                                                                                    icon.bytes.size()));
  const fs::path file = folder / (name + ".png");
  if (std::error_code ignored; !fs::exists(file, ignored)) TRY(write_outlined(icon, file));
  return name;
}

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kHostRegistered = "IsStatusNotifierHostRegistered";
/// A watcher that takes longer than this to answer is taken to have no panel.
constexpr int kAskMs = 2000;

/// Whether a panel shows the icons of the items that register with the watcher on the session bus: there is a watcher,
/// and it says that a host, which is what a panel is to it, has registered with it. Tells only changes, on the main
/// thread.
class PanelWatch {
 public:
  explicit PanelWatch(std::function<void(bool shown)> tell) : tell_(std::move(tell)) {
    if (!tell_) return;
    glib::ErrorSlot error;
    proxy_ = glib::Object<GDBusProxy>::adopt(
        g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, kWatcher,
                                      "/StatusNotifierWatcher", kWatcher, nullptr, error.out()));
    if (!proxy_) {
      report(false);
      return;
    }
    connect(proxy_.get(), "notify::g-name-owner", this,
            [](GDBusProxy*, GParamSpec*, PanelWatch* self) { self->read_cached(); });
    connect(proxy_.get(), "g-properties-changed", this,
            [](GDBusProxy*, GVariant*, GStrv, PanelWatch* self) { self->read_cached(); });
    // Watchers announce hosts by signals, and don't all tell of the property's change.
    connect(proxy_.get(), "g-signal", this, [](GDBusProxy*, gchar*, gchar* signal, GVariant*, PanelWatch* self) {
      if (std::string_view(signal).starts_with("StatusNotifierHost")) self->ask();
    });
    read_cached();
  }
  PanelWatch(const PanelWatch&) = delete;
  PanelWatch& operator=(const PanelWatch&) = delete;
  ~PanelWatch() {
    g_cancellable_cancel(cancel_.get());
    if (proxy_) g_signal_handlers_disconnect_by_data(proxy_.get(), this);
  }

 private:
  void read_cached() {
    if (!glib::String(g_dbus_proxy_get_name_owner(proxy_.get()))) return report(false);
    const auto cached = glib::Variant::adopt(g_dbus_proxy_get_cached_property(proxy_.get(), kHostRegistered));
    if (!cached || !g_variant_is_of_type(cached.get(), G_VARIANT_TYPE_BOOLEAN)) return ask();
    report(g_variant_get_boolean(cached.get()) != FALSE);
  }

  void ask() {
    const auto answered = [](GObject* proxy, GAsyncResult* result, gpointer data) {
      glib::ErrorSlot error;
      const auto answer = glib::Variant::adopt(g_dbus_proxy_call_finish(G_DBUS_PROXY(proxy), result, error.out()));
      if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
      bool registered = false;
      if (answer && g_variant_is_of_type(answer.get(), G_VARIANT_TYPE("(v)"))) {
        GVariant* boxed = nullptr;
        g_variant_get(answer.get(), "(v)", &boxed);
        const auto value = glib::Variant::adopt(boxed);
        registered = g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value.get());
      }
      static_cast<PanelWatch*>(data)->report(registered);
    };
    g_dbus_proxy_call(proxy_.get(), "org.freedesktop.DBus.Properties.Get",
                      g_variant_new("(ss)", kWatcher, kHostRegistered), G_DBUS_CALL_FLAGS_NO_AUTO_START, kAskMs,
                      cancel_.get(), answered, this);
  }

  void report(bool shown) {
    if (std::exchange(shown_, shown) != shown) tell_(shown);
  }

  std::function<void(bool)> tell_;
  glib::Object<GCancellable> cancel_ = glib::Object<GCancellable>::adopt(g_cancellable_new());
  glib::Object<GDBusProxy> proxy_;
  std::optional<bool> shown_;
};

class Indicator final : public Tray {
 public:
  Indicator(const TraySpec& spec, fsutil::TempDir icons, const std::string& first_icon)
      : icons_(std::move(icons)),
        builder_{.on_click = spec.on_click},
        menu_(builder_.menu(spec.menu)),
        indicator_(glib::Object<AppIndicator>::adopt(app_indicator_new_with_path(
            spec.id.c_str(), first_icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icons_.path().c_str()))),
        panel_(spec.on_shown) {
    // Without a panel the library looks for its folder in this list, and reads past the end if it isn't there.
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icons_.path().c_str());
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_));
    app_indicator_set_secondary_activate_target(indicator_.get(), item(spec.secondary_click_id));
    set_tooltip(spec.tooltip);
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
  }

  Result<> set_icon(const image::RgbaImage& icon) override {
    app_indicator_set_icon_full(indicator_.get(), TRY(icon_name(icon, icons_.path())).c_str(), nullptr);
    return {};
  }

  void set_tooltip(const std::string& text) override { app_indicator_set_title(indicator_.get(), text.c_str()); }

  void set_label(std::string_view id, const std::string& label) override {
    if (GtkWidget* widget = item(id)) gtk_menu_item_set_label(GTK_MENU_ITEM(widget), label.c_str());
  }

  void set_checked(std::string_view id, bool checked) override {
    GtkWidget* widget = item(id);
    if (!widget || !GTK_IS_CHECK_MENU_ITEM(widget)) return;
    builder_.quiet = true;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), checked);
    builder_.quiet = false;
  }

 private:
  GtkWidget* item(std::string_view id) const {
    const auto found = builder_.items.find(id);
    return found != builder_.items.end() ? found->second : nullptr;
  }

  fsutil::TempDir icons_;
  MenuBuilder builder_;
  GtkWidget* menu_;  // The indicator's.
  glib::Object<AppIndicator> indicator_;
  PanelWatch panel_;
};

}  // namespace

Result<std::unique_ptr<Tray>> open_indicator(TraySpec spec) {
  auto icons = TRY(fsutil::TempDir::create_in(g_get_user_runtime_dir(), "velnor-tray"));
  const std::string first_icon = TRY(icon_name(spec.icon, icons.path()));
  return std::make_unique<Indicator>(spec, std::move(icons), first_icon);
}

}  // namespace velnor::platform::gtk
