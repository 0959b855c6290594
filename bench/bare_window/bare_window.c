/* The yardstick of bench/desktop_footprint.sh: a GTK 3 window of the main window's size holding a
 * WebKitGTK view of a one-line page. Prints one line when WebKit says the load finished. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("load finished\n");
  fflush(stdout);
}

static gboolean on_delete(GtkWidget* window, GdkEvent* event, gpointer data) {
  (void)window;
  (void)event;
  (void)data;
  gtk_main_quit();
  return TRUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 900);
  GtkWidget* web = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), web);
  g_signal_connect(web, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(web), "<!doctype html><p>A bare window.</p>", NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
