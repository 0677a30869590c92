// A window that takes dropped files, for the browser tests: it prints each dropped URI on a line of its own, then
// "dropped", and stays open for the next drop. Its title is its first argument.

#include <gtk/gtk.h>

#include <cstdio>

namespace {

void received(GtkWidget*, GdkDragContext* context, int, int, GtkSelectionData* data, guint, guint time, gpointer) {
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) std::printf("%s\n", *uri);
  std::printf("dropped\n");
  std::fflush(stdout);
  gtk_drag_finish(context, uris != nullptr, FALSE, time);
  g_strfreev(uris);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "Drop Target");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  GtkWidget* label = gtk_label_new("Drop files here");
  gtk_container_add(GTK_CONTAINER(window), label);
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(targets, 0);
  gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_dest_set_target_list(window, targets);
  gtk_target_list_unref(targets);
  g_signal_connect(window, "drag-data-received", G_CALLBACK(received), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  std::printf("ready\n");
  std::fflush(stdout);
  gtk_main();
}
