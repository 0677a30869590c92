#pragma once

#include <webkit2/webkit2.h>

#include <vector>

#include "base/glib.hpp"
#include "platform/shell.hpp"

namespace velnor::platform::gtk {

/// A top-level window with a menu bar above one web view.
class WebWindow final : public PageWindow {
 public:
  struct Owner {
    std::function<void(GtkWindow* parent)> show_about;
    std::function<void(WebWindow*)> on_destroyed;
  };

  /// Takes `view` over.
  WebWindow(WindowSpec spec, WebKitWebView* view, Owner owner);
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;
  ~WebWindow() override;

  void present() override;
  void hide() override;
  Rect frame() const override;
  void move_to(Point top_left) override;
  void run_script(std::string script) override;

  bool visible() const;
  void set_in_taskbar(bool shown);
  void set_menu_bar(const MenuBar& bar);

 private:
  GtkWindow* window() const { return GTK_WINDOW(window_.get()); }
  void watch_page();
  void on_load(WebKitLoadEvent event);
  void perform(StandardItem item);
  void edit(const char* command);

  WindowSpec spec_;
  Owner owner_;
  Handle<GtkWidget, gtk_widget_destroy> window_;
  glib::Object<GtkAccelGroup> accelerators_;
  GtkWidget* column_;
  GtkWidget* menu_bar_ = nullptr;
  WebKitWebView* view_;
  bool loaded_ = false;
  std::vector<std::string> waiting_scripts_;
};

}  // namespace velnor::platform::gtk
