// A GTK application for the accessibility tests. Each argument, "TITLE,X,Y" (and ",prose" for notes of varied lines),
// opens a window: "Web" holds a page,
// "Search" a single field, "Fleeting" a button "Vanish" that destroys itself when pressed, and any other a form, which
// prints what happens to it, one line each: "TITLE: what".

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <functional>

#include "base/glib.hpp"
#include "base/text.hpp"

namespace velnor {
namespace {

void on(gpointer object, const char* signal, std::function<void()> handler) {
  using Handler = std::function<void()>;
  g_signal_connect_data(
      object, signal, G_CALLBACK(+[](Handler* called) { (*called)(); }), new Handler(std::move(handler)),
      [](gpointer data, GClosure*) { delete static_cast<Handler*>(data); }, G_CONNECT_SWAPPED);
}

constexpr std::string_view kWords = "notes taken while the kettle boiled, and kept for later reading";

class Form {
 public:
  /// With `prose`, the notes' lines have words of different lengths after their numbers, as text has: lines that
  /// differ in one digit alone look alike to a scrolling capture.
  Form(std::string title, bool prose) : title_(std::move(title)) {
    for (const char* id : {"name", "password", "slider", "fruit", "editor", "table"}) {
      atk_object_set_name(gtk_widget_get_accessible(get<GtkWidget>(id)), id);
    }
    std::string notes;
    for (int i = 0; i < 1000; ++i) {
      const std::string line = fmt::format("Line {:04}", i);
      gtk_list_store_insert_with_values(get<GtkListStore>("rows"), nullptr, -1, 0, line.c_str(), -1);
      if (i >= 100) continue;
      notes +=
          prose ? fmt::format("{} {}\n", line, kWords.substr(0, 16 + (i * 37) % (kWords.size() - 16))) : line + '\n';
    }
    gtk_text_buffer_set_text(get<GtkTextBuffer>("notes"), notes.c_str(), -1);
    report_changes();
  }

  GtkWindow* window() const { return get<GtkWindow>("window"); }

 private:
  template <class T = GObject>
  T* get(const char* id) const {
    return reinterpret_cast<T*>(gtk_builder_get_object(builder_.get(), id));
  }

  void report(const char* id, const char* signal, std::function<std::string()> what) {
    on(get(id), signal, [this, what] {
      fmt::print("{}: {}\n", title_, what());
      std::fflush(stdout);
    });
  }

  void report_changes() {
    for (const char* id : {"name", "password"}) {
      report(id, "changed", [=, this] { return fmt::format("{}={}", id, gtk_entry_get_text(get<GtkEntry>(id))); });
    }
    for (const char* id : {"volume", "scroll"}) {
      report(id, "value-changed", [=, this] {
        GtkAdjustment* const a = get<GtkAdjustment>(id);
        const double span = gtk_adjustment_get_upper(a) - gtk_adjustment_get_page_size(a);
        return fmt::format("{}={:.0f}%", id, 100 * gtk_adjustment_get_value(a) / span);
      });
    }
    for (const char* id : {"name", "save", "about"}) {
      report(id, "activate", [=] { return fmt::format("{} activated", id); });
    }
    report("go", "clicked", [this] {
      gtk_label_set_text(get<GtkLabel>("status"), "Gone");
      return "go clicked";
    });
    report("agree", "toggled",
           [this] { return fmt::format("agree={}", gtk_toggle_button_get_active(get<GtkToggleButton>("agree"))); });
    report("fruit", "changed",
           [this] { return fmt::format("fruit={}", gtk_combo_box_get_active(get<GtkComboBox>("fruit"))); });
    report("list", "row-selected", [this] {
      return fmt::format("row={}", gtk_list_box_row_get_index(gtk_list_box_get_selected_row(get<GtkListBox>("list"))));
    });
    report("fruit", "notify::popup-shown", [this] {
      gboolean shown = false;
      g_object_get(get("fruit"), "popup-shown", &shown, nullptr);
      return shown ? "fruit opened" : "fruit closed";
    });
    report("form", "grab-notify", [] { return gtk_grab_get_current() != nullptr ? "grabbed" : "released"; });
  }

  std::string title_;
  glib::Object<GtkBuilder> builder_ = glib::Object<GtkBuilder>::adopt(gtk_builder_new_from_file(SAMPLE_FORM));
};

GtkWidget* web_page() {
  const auto settings = glib::Object<WebKitSettings>::adopt(webkit_settings_new_with_settings(
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr));
  GtkWidget* const view = webkit_web_view_new_with_settings(settings.get());
  constexpr const char* kPage = R"(
    <button id="buy" onclick="textContent = 'Bought'">Buy</button>
    <div role="menu" aria-label="Sizes"><div role="menuitem">Small</div></div>)";
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "https://shop.invalid/");
  return view;
}

GtkWidget* fleeting_button() {
  GtkWidget* const button = gtk_button_new_with_label("Vanish");
  on(button, "clicked", [button] { gtk_widget_destroy(button); });
  return button;
}

GtkWindow* window_around(GtkWidget* content) {
  GtkWidget* const window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), content);
  return GTK_WINDOW(window);
}

}  // namespace
}  // namespace velnor

int main(int argc, char** argv) {
  using namespace velnor;
  gtk_init(&argc, &argv);
  std::vector<std::unique_ptr<Form>> forms;
  for (int i = 1; i < argc; ++i) {
    const auto fields = text::split(argv[i], ',');
    const std::string title(fields.at(0));
    const bool prose = fields.size() > 3 && fields.at(3) == "prose";
    GtkWindow* const window = title == "Web"      ? window_around(web_page())
                              : title == "Search" ? window_around(gtk_entry_new())
                              : title == "Fleeting"
                                  ? window_around(fleeting_button())
                                  : forms.emplace_back(std::make_unique<Form>(title, prose))->window();
    gtk_window_set_title(window, title.c_str());
    gtk_window_move(window, text::parse_number<int>(fields.at(1)).value(),
                    text::parse_number<int>(fields.at(2)).value());
    gtk_widget_show_all(GTK_WIDGET(window));
  }
  gtk_main();
}
