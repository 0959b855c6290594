/* The yardstick of bench/desktop_footprint.sh: a GTK 3 window of the main window's size holding a
 * WebKitGTK view of a one-line page. Prints one line when WebKit says the load finished, and one
 * when the page's frame after its first drawn one comes, as the application reports its first
 * screen.
 *
 * With "--remember KEY VALUE" it instead stores KEY in the local storage of the application's own
 * origin, under the application's program name, and ends: a fresh home then starts past the
 * choices the page keeps there, as a user's home does. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char* remember_key;
static const char* remember_value;

/* The page of the application's scheme: stores the pair, then says so in its title. */
static void on_scheme(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  char* page = g_strdup_printf(
      "<!doctype html><script>localStorage.setItem(%s, %s);"
      "setTimeout(() => { document.title = 'remembered'; }, 500);</script>",
      remember_key, remember_value);
  GInputStream* stream = g_memory_input_stream_new_from_data(page, (gssize)strlen(page), g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)strlen(page), "text/html");
  g_object_unref(stream);
}

static gboolean quit_now(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static void on_title(GObject* web, GParamSpec* spec, gpointer data) {
  (void)spec;
  (void)data;
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(web));
  /* A moment for the network process to write the storage out. */
  if (title && strcmp(title, "remembered") == 0) g_timeout_add(1500, quit_now, NULL);
}

static int remember(void) {
  g_set_prgname("zorv-block");
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "zorv", on_scheme, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "zorv");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "zorv");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* web = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), web);
  g_signal_connect(web, "notify::title", G_CALLBACK(on_title), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web), "zorv://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  gtk_widget_destroy(window);
  printf("remembered\n");
  return 0;
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("load finished\n");
  fflush(stdout);
}

static void on_drawn(WebKitUserContentManager* content, WebKitJavascriptResult* result,
                     gpointer data) {
  (void)content;
  (void)result;
  (void)data;
  printf("first frame drawn\n");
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
  if (argc == 4 && strcmp(argv[1], "--remember") == 0) {
    /* Both go into the page as JavaScript literals. */
    if (strpbrk(argv[2], "'\\<") || strpbrk(argv[3], "'\\<")) return 2;
    remember_key = g_strdup_printf("'%s'", argv[2]);
    remember_value = g_strdup_printf("'%s'", argv[3]);
    return remember();
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 900);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::bare", G_CALLBACK(on_drawn), NULL);
  webkit_user_content_manager_register_script_message_handler(content, "bare");
  GtkWidget* web = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), web);
  g_signal_connect(web, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), NULL);
  webkit_web_view_load_html(
      WEBKIT_WEB_VIEW(web),
      "<!doctype html><p>A bare window.</p><script>requestAnimationFrame(() => "
      "requestAnimationFrame(() => webkit.messageHandlers.bare.postMessage('drawn')));</script>",
      NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
