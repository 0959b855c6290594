// The shell on GTK 3 and WebKitGTK 4.1: one GtkWindow with one WebKitWebView per label, the
// embedded front end on the "zorv" scheme, page calls through a script message handler with reply
// and events through evaluated script. Built as a module: this file links no core code and reaches
// the core only through BackendHost.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/backend.h"
#include "support/identity.h"

namespace zorv::platform::shell {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Our pages only: "zorv://localhost/..." (a bare "zorv://localhost" counts too).
bool is_our_uri(const char* uri) {
  if (!uri) return false;
  std::string_view s(uri);
  std::string origin(kOrigin);
  return s == origin || starts_with(s, origin + "/");
}

Error no_window(std::string_view label) {
  return make_error("no window labelled " + std::string(label));
}

std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// GTK wants at least one pixel, and a page may ask for any number: casting one outside int's range
// would be undefined, so the size is clamped first. The web view paints the whole window into one
// buffer; at X11's own limit of 32767 pixels a side that is gigabytes, and the web process dies or
// stalls (seen with WebKitGTK 2.50). 8192 is wider than any display a window is shown on.
constexpr double kMaxExtent = 8192;

// An empty title leaves a macOS title bar without text; here the window manager, the task switcher
// and the screen reader would show nothing, so an untitled window carries the product's name.
std::string shown_title(std::string_view title) {
  return std::string(title.empty() ? identity::kProductName : title);
}

int extent(double value) {
  if (std::isnan(value)) return 1;
  return static_cast<int>(std::clamp(value, 1.0, kMaxExtent));
}

struct Task {
  std::function<void()> fn;
};

gboolean run_task(gpointer data) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  task->fn();
  return G_SOURCE_REMOVE;
}

class GtkBackend;

struct View {
  GtkBackend* backend = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;
  GtkWidget* menubar = nullptr;
  GtkAccelGroup* accel = nullptr;
  WebKitWebView* web = nullptr;
  int crash_reloads = 0;
  // When Tab was last pressed, and whether that press was handed back to the page
  // (on_window_focus).
  guint32 tab_time = 0;
  bool retabbed = false;
  bool minimised = false;
  bool maximised = false;
  bool fullscreen = false;
  int x = 0, y = 0, width = 0, height = 0;
  std::optional<Size> min_size, max_size;
  // The outside address this view was opened on, the only one it may load besides our pages.
  std::string external_url;
  NativeWindowProps native;
};

struct MenuAction {
  GtkBackend* backend;
  std::string label;  // the window whose menu bar holds the item
  MenuItem item;
};

class GtkBackend final : public Backend {
 public:
  GtkBackend() : main_(std::this_thread::get_id()) {
    context_ = webkit_web_context_get_default();
    // The views show only our own embedded pages: no page or resource cache is worth its memory.
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context_, std::string(kScheme).c_str(),
                                           &GtkBackend::on_scheme, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                                std::string(kScheme).c_str());
  }

  ~GtkBackend() override {
    if (tray_) g_object_unref(tray_);
  }

  void add_user_script(std::string js) { user_scripts_.push_back(std::move(js)); }
  void snapshot(std::string_view label, std::string png_path,
                std::function<void(std::string error)> done);

  // --- Backend ---
  void attach(BackendHost* host) override { host_ = host; }

  int run() override {
    // Ahead of anything posted before the loop ran.
    g_idle_add_full(G_PRIORITY_HIGH, &run_task, new Task{[this] { host_->on_loop_ready(); }},
                    nullptr);
    running_ = true;
    gtk_main();
    running_ = false;
    return exit_code_;
  }

  void quit_loop(int code) override {
    exit_code_ = code;
    if (running_) gtk_main_quit();
  }

  void post(std::function<void()> task) override {
    g_idle_add_full(G_PRIORITY_DEFAULT, &run_task, new Task{std::move(task)}, nullptr);
  }

  bool on_main_thread() const override { return std::this_thread::get_id() == main_; }

  Status create_window(const WindowParams& params) override;

  std::vector<std::string> window_labels() const override {
    std::vector<std::string> labels;
    for (const auto& v : views_) labels.push_back(v->label);
    return labels;
  }

  Status window_op(std::string_view label, WindowOp op) override;

  Result<bool> window_query(std::string_view label, WindowQuery query) const override {
    const View* v = find(label);
    if (!v) return no_window(label);
    switch (query) {
      case WindowQuery::Visible:
        return static_cast<bool>(gtk_widget_get_visible(v->window));
      case WindowQuery::Minimised:
        return v->minimised;
      case WindowQuery::Focused:
        return static_cast<bool>(gtk_window_is_active(GTK_WINDOW(v->window)));
    }
    return false;
  }

  Status set_title(std::string_view label, std::string_view title) override {
    View* v = find(label);
    if (!v) return no_window(label);
    gtk_window_set_title(GTK_WINDOW(v->window), shown_title(title).c_str());
    return ok_status();
  }

  Status set_inner_size(std::string_view label, Size size) override {
    View* v = find(label);
    if (!v) return no_window(label);
    if (std::isnan(size.width) || std::isnan(size.height))
      return make_error("the window size is not a number");
    gtk_window_resize(GTK_WINDOW(v->window), extent(size.width), extent(size.height));
    return ok_status();
  }

  Status set_min_inner_size(std::string_view label, std::optional<Size> size) override {
    View* v = find(label);
    if (!v) return no_window(label);
    v->min_size = size;
    apply_size_limits(v);
    return ok_status();
  }

  Status set_max_inner_size(std::string_view label, std::optional<Size> size) override {
    View* v = find(label);
    if (!v) return no_window(label);
    v->max_size = size;
    apply_size_limits(v);
    return ok_status();
  }

  // GTK places windows in logical points of the whole screen.
  Status set_position(std::string_view label, PhysicalPosition position) override {
    View* v = find(label);
    if (!v) return no_window(label);
    int scale = gtk_widget_get_scale_factor(v->window);
    gtk_window_move(GTK_WINDOW(v->window), position.x / scale, position.y / scale);
    return ok_status();
  }

  Result<double> scale_factor(std::string_view label) const override {
    const View* v = find(label);
    if (!v) return no_window(label);
    return static_cast<double>(gtk_widget_get_scale_factor(v->window));
  }

  Result<PhysicalSize> inner_size(std::string_view label) const override {
    const View* v = find(label);
    if (!v) return no_window(label);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(v->window), &width, &height);
    auto scale = static_cast<std::uint32_t>(gtk_widget_get_scale_factor(v->window));
    return PhysicalSize{static_cast<std::uint32_t>(std::max(width, 0)) * scale,
                        static_cast<std::uint32_t>(std::max(height, 0)) * scale};
  }

  Result<PhysicalPosition> outer_position(std::string_view label) const override {
    const View* v = find(label);
    if (!v) return no_window(label);
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(v->window), &x, &y);
    int scale = gtk_widget_get_scale_factor(v->window);
    return PhysicalPosition{x * scale, y * scale};
  }

  Status evaluate_script(std::string_view label, std::string_view script) override {
    View* v = find(label);
    if (!v) return no_window(label);
    webkit_web_view_evaluate_javascript(v->web, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    return ok_status();
  }

  Result<NativeWindowProps> native_window(std::string_view label) const override {
    const View* v = find(label);
    if (!v) return no_window(label);
    return v->native;
  }

  // Of the native properties, what GTK can do: a raised level keeps the window above, joining
  // all Spaces makes it sticky, a hidden close button makes it undeletable.
  Status set_native_window(std::string_view label, const NativeWindowProps& props) override {
    View* v = find(label);
    if (!v) return no_window(label);
    GtkWindow* window = GTK_WINDOW(v->window);
    if ((props.level > 0) != (v->native.level > 0))
      gtk_window_set_keep_above(window, props.level > 0);
    bool sticky = props.collection_behavior & native::kCanJoinAllSpaces;
    if (sticky != static_cast<bool>(v->native.collection_behavior & native::kCanJoinAllSpaces)) {
      if (sticky)
        gtk_window_stick(window);
      else
        gtk_window_unstick(window);
    }
    gtk_window_set_deletable(window, !props.buttons_hidden[0]);
    gtk_widget_set_opacity(v->window, props.alpha);
    v->native = props;
    return ok_status();
  }

  Result<std::vector<Monitor>> monitors() const override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return make_error("no display");
    std::vector<Monitor> list;
    int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i)
      if (GdkMonitor* m = gdk_display_get_monitor(display, i)) list.push_back(describe(m));
    return list;
  }

  Result<std::optional<Monitor>> current_monitor(std::string_view label) const override {
    const View* v = find(label);
    if (!v) return no_window(label);
    GdkWindow* gdk_window = gtk_widget_get_window(v->window);
    if (!gdk_window) return std::optional<Monitor>();
    GdkMonitor* m =
        gdk_display_get_monitor_at_window(gtk_widget_get_display(v->window), gdk_window);
    if (!m) return std::optional<Monitor>();
    return std::optional<Monitor>(describe(m));
  }

  Result<std::optional<Monitor>> primary_monitor() const override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return make_error("no display");
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    if (!m) return std::optional<Monitor>();
    return std::optional<Monitor>(describe(m));
  }

  Status set_background(std::string_view label, Rgba c) override {
    View* v = find(label);
    if (!v) return no_window(label);
    GdkRGBA rgba{c.red, c.green, c.blue, c.alpha};
    webkit_web_view_set_background_color(v->web, &rgba);
    return ok_status();
  }

  Status set_zoom(std::string_view label, double factor) override {
    View* v = find(label);
    if (!v) return no_window(label);
    webkit_web_view_set_zoom_level(v->web, factor);
    return ok_status();
  }

  Status set_always_on_top(std::string_view label, bool on) override {
    View* v = find(label);
    if (!v) return no_window(label);
    gtk_window_set_keep_above(GTK_WINDOW(v->window), on);
    return ok_status();
  }

  Status set_visible_on_all_workspaces(std::string_view label, bool on) override {
    View* v = find(label);
    if (!v) return no_window(label);
    if (on)
      gtk_window_stick(GTK_WINDOW(v->window));
    else
      gtk_window_unstick(GTK_WINDOW(v->window));
    return ok_status();
  }

  void deliver_event(std::string_view label, std::string_view name, const Json& payload) override {
    View* v = find(label);
    if (!v || !is_our_uri(webkit_web_view_get_uri(v->web))) return;
    std::string script = event_script(name, payload);
    webkit_web_view_evaluate_javascript(v->web, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // No Dock here: the accessory policy keeps the windows out of the task bar.
  void set_activation_policy(ActivationPolicy policy) override {
    policy_ = policy;
    for (auto& v : views_)
      gtk_window_set_skip_taskbar_hint(GTK_WINDOW(v->window),
                                       policy == ActivationPolicy::Accessory);
  }

  void activate_application() override {
    for (auto& v : views_)
      if (gtk_widget_get_visible(v->window)) {
        gtk_window_present(GTK_WINDOW(v->window));
        return;
      }
  }

  void hide_application() override {
    for (auto& v : views_) gtk_widget_hide(v->window);
  }

  // One setting for the whole application. The web views take it for the system's preference,
  // which the page follows only in its own system mode; there the desktop's value comes back.
  void set_theme(Theme theme) override {
    // Every load and save of the page's data brings its theme; only a change is worth GTK's
    // restyling of every window.
    if (theme == theme_) return;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    theme_ = theme;
    if (theme == Theme::System)
      gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
    else
      g_object_set(settings, "gtk-application-prefer-dark-theme",
                   static_cast<gboolean>(theme == Theme::Dark), nullptr);
  }

  Status set_app_menu(std::shared_ptr<Menu> menu) override {
    menu_ = std::move(menu);
    // Deferred: a change often comes from inside an item's own signal.
    if (!menu_rebuild_pending_) {
      menu_rebuild_pending_ = true;
      post([this] {
        menu_rebuild_pending_ = false;
        for (auto& v : views_) render_menu(v.get());
      });
    }
    return ok_status();
  }

  Status create_tray(const TraySpec& spec) override;
  void message_dialog(const MessageDialogSpec& spec, std::function<void(bool)> done) override;
  void file_dialog(const FileDialogSpec& spec,
                   std::function<void(std::vector<std::string>)> done) override;

  Status open_url(std::string_view url) override {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(std::string(url).c_str(), nullptr, &error)) {
      std::string text = error ? error->message : "unknown error";
      if (error) g_error_free(error);
      return make_error(text);
    }
    return ok_status();
  }

 private:
  View* find(std::string_view label) {
    for (auto& v : views_)
      if (v->label == label) return v.get();
    return nullptr;
  }
  const View* find(std::string_view label) const {
    for (const auto& v : views_)
      if (v->label == label) return v.get();
    return nullptr;
  }

  GtkWindow* parent_window() {
    for (auto& v : views_)
      if (gtk_window_is_active(GTK_WINDOW(v->window))) return GTK_WINDOW(v->window);
    for (auto& v : views_)
      if (gtk_widget_get_visible(v->window)) return GTK_WINDOW(v->window);
    return nullptr;
  }

  void window_event(View* v, WindowEvent::Kind kind) {
    WindowEvent event{kind, v->label};
    host_->on_window_event(event);
  }

  // Close button, Control-W, the predefined item: handlers may keep the window.
  void close_request(View* v) {
    std::string label = v->label;
    WindowEvent event{WindowEvent::Kind::CloseRequested, label};
    host_->on_window_event(event);
    if (event.prevent_close) return;
    if (View* still = find(label)) gtk_widget_destroy(still->window);
  }

  static void apply_size_limits(View* v) {
    GdkGeometry geometry{};
    int hints = 0;
    if (v->min_size) {
      geometry.min_width = extent(v->min_size->width);
      geometry.min_height = extent(v->min_size->height);
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (v->max_size) {
      geometry.max_width = extent(v->max_size->width);
      geometry.max_height = extent(v->max_size->height);
      hints |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(v->window), nullptr, &geometry, GdkWindowHints(hints));
  }

  // GdkMonitor reports application pixels; physical ones are those times the scale.
  static Monitor describe(GdkMonitor* m) {
    GdkRectangle area;
    gdk_monitor_get_geometry(m, &area);
    int scale = gdk_monitor_get_scale_factor(m);
    Monitor out;
    if (const char* model = gdk_monitor_get_model(m)) out.name = model;
    out.position = {area.x * scale, area.y * scale};
    out.size = {static_cast<std::uint32_t>(std::max(area.width, 0) * scale),
                static_cast<std::uint32_t>(std::max(area.height, 0) * scale)};
    out.scale_factor = scale;
    return out;
  }

  void render_menu(View* v);
  void fill_menu(GtkWidget* shell, const Menu& menu, View* v);

  // --- signals ---
  static void on_scheme(WebKitURISchemeRequest* request, gpointer data);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data);
  // A page whose web process crashed would stay blank for good: load it again, a few times at most
  // so a page that always crashes does not spin.
  static void on_web_process_terminated(WebKitWebView* web,
                                        WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* v = static_cast<View*>(data);
    if (reason == WEBKIT_WEB_PROCESS_CRASHED && v->crash_reloads++ < 3) webkit_web_view_reload(web);
  }
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* v = static_cast<View*>(data);
    v->backend->close_request(v);
    return TRUE;
  }
  static void on_destroy(GtkWidget*, gpointer data);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* v = static_cast<View*>(data);
    v->backend->window_event(v, WindowEvent::Kind::Focused);
    return FALSE;
  }
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto* v = static_cast<View*>(data);
    v->backend->window_event(v, WindowEvent::Kind::Blurred);
    return FALSE;
  }
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data);
  static gboolean on_window_focus(GtkWidget* window, GtkDirectionType direction, gpointer data);
  // A key the page leaves unhandled comes back as a copy of its event, with its time: not a new
  // press. (Shift comes back too, so only Tab's own presses count.)
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* v = static_cast<View*>(data);
    const bool tab = event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab ||
                     event->keyval == GDK_KEY_KP_Tab;
    if (tab && !event->send_event && event->time != v->tab_time) {
      v->tab_time = event->time;
      v->retabbed = false;
    }
    return FALSE;
  }
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data);
  static void on_menu_item(GtkMenuItem*, gpointer data);

  BackendHost* host_ = nullptr;
  std::thread::id main_;
  std::atomic<bool> running_{false};
  int exit_code_ = 0;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::unique_ptr<View>> views_;
  std::vector<std::string> user_scripts_;
  std::shared_ptr<Menu> menu_;
  bool menu_rebuild_pending_ = false;
  GtkStatusIcon* tray_ = nullptr;
  // What set_theme last applied; GTK starts out following the session.
  Theme theme_ = Theme::System;
  ActivationPolicy policy_ = ActivationPolicy::Regular;
};

// --- windows -------------------------------------------------------------------------------------

Status GtkBackend::create_window(const WindowParams& params) {
  if (params.label.empty()) return make_error("a window needs a label");
  if (find(params.label))
    return make_error("a window labelled " + params.label + " already exists");

  auto view = std::make_unique<View>();
  View* v = view.get();
  v->backend = this;
  v->label = params.label;

  // One content manager per view, so a message names the view that sent it.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::zorv",
                   G_CALLBACK(&GtkBackend::on_message), v);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "zorv", nullptr);
  std::vector<std::string> scripts = user_scripts_;
  scripts.insert(scripts.end(), params.initialization_scripts.begin(),
                 params.initialization_scripts.end());
  for (const auto& js : scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(js.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  v->web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                        "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(v->web);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Our own pages are a still interface: painted without GL compositing, the web process keeps no
  // layer textures or GL driver state, and a repaint costs less than a composited frame.
  if (!params.url)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(v->web, "decide-policy", G_CALLBACK(&GtkBackend::on_decide_policy), v);
  g_signal_connect(v->web, "create", G_CALLBACK(&GtkBackend::on_create), v);
  g_signal_connect(v->web, "script-dialog", G_CALLBACK(&GtkBackend::on_script_dialog), v);
  g_signal_connect(v->web, "web-process-terminated",
                   G_CALLBACK(&GtkBackend::on_web_process_terminated), v);
  if (params.background) {
    GdkRGBA rgba{params.background->red, params.background->green, params.background->blue,
                 params.background->alpha};
    webkit_web_view_set_background_color(v->web, &rgba);
  }

  v->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(v->window);
  gtk_window_set_title(window, shown_title(params.title).c_str());
  gtk_window_set_default_size(window, extent(params.inner_size.width),
                              extent(params.inner_size.height));
  gtk_window_set_resizable(window, params.resizable);
  if (params.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (params.position)
    gtk_window_move(window, static_cast<int>(params.position->x),
                    static_cast<int>(params.position->y));
  if (params.always_on_top) gtk_window_set_keep_above(window, TRUE);
  if (params.visible_on_all_workspaces) gtk_window_stick(window);
  gtk_window_set_skip_taskbar_hint(window, policy_ == ActivationPolicy::Accessory);
  v->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(v->window), v->box);
  gtk_box_pack_end(GTK_BOX(v->box), GTK_WIDGET(v->web), TRUE, TRUE, 0);
  v->min_size = params.min_inner_size;
  apply_size_limits(v);
  if (params.overlay_title_bar) v->native.style_mask |= native::kStyleFullSizeContentView;

  g_signal_connect(v->window, "delete-event", G_CALLBACK(&GtkBackend::on_delete), v);
  g_signal_connect(v->window, "destroy", G_CALLBACK(&GtkBackend::on_destroy), v);
  g_signal_connect(v->window, "focus-in-event", G_CALLBACK(&GtkBackend::on_focus_in), v);
  g_signal_connect(v->window, "focus-out-event", G_CALLBACK(&GtkBackend::on_focus_out), v);
  g_signal_connect(v->window, "window-state-event", G_CALLBACK(&GtkBackend::on_window_state), v);
  g_signal_connect(v->window, "configure-event", G_CALLBACK(&GtkBackend::on_configure), v);
  g_signal_connect(v->window, "focus", G_CALLBACK(&GtkBackend::on_window_focus), v);
  g_signal_connect(v->window, "key-press-event", G_CALLBACK(&GtkBackend::on_key_press), v);

  views_.push_back(std::move(view));
  render_menu(v);
  gtk_widget_show_all(v->box);
  if (params.visible) gtk_widget_show(v->window);

  std::string uri = std::string(kOrigin) +
                    (params.entry_path.empty() || params.entry_path[0] != '/' ? "/" : "") +
                    params.entry_path;
  if (params.url) uri = v->external_url = *params.url;
  if (params.zoom) webkit_web_view_set_zoom_level(v->web, *params.zoom);
  webkit_web_view_load_uri(v->web, uri.c_str());
  return ok_status();
}

Status GtkBackend::window_op(std::string_view label, WindowOp op) {
  View* v = find(label);
  if (!v) return no_window(label);
  GtkWindow* window = GTK_WINDOW(v->window);
  switch (op) {
    case WindowOp::Show:
      gtk_widget_show(v->window);
      break;
    case WindowOp::ShowInactive: {
      // Mapped without the focus, then raised; the focus rule returns to normal afterwards.
      gtk_window_set_focus_on_map(window, FALSE);
      gtk_widget_show(v->window);
      if (GdkWindow* gdk_window = gtk_widget_get_window(v->window)) gdk_window_raise(gdk_window);
      std::string name = v->label;
      post([this, name] {
        if (View* still = find(name)) gtk_window_set_focus_on_map(GTK_WINDOW(still->window), TRUE);
      });
      break;
    }
    case WindowOp::Hide:
      gtk_widget_hide(v->window);
      break;
    case WindowOp::Focus:
      gtk_window_present(window);
      break;
    case WindowOp::Minimise:
      gtk_window_iconify(window);
      break;
    case WindowOp::Unminimise:
      gtk_window_deiconify(window);
      break;
    case WindowOp::ToggleMaximise:
      if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
      else
        gtk_window_maximize(window);
      break;
    case WindowOp::Centre: {
      GdkDisplay* display = gtk_widget_get_display(v->window);
      GdkWindow* gdk_window = gtk_widget_get_window(v->window);
      GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                       : gdk_display_get_primary_monitor(display);
      if (!monitor) monitor = gdk_display_get_monitor(display, 0);
      if (!monitor) return make_error("no monitor to centre on");
      GdkRectangle area;
      gdk_monitor_get_workarea(monitor, &area);
      int width = 0, height = 0;
      gtk_window_get_size(window, &width, &height);
      gtk_window_move(window, area.x + (area.width - width) / 2,
                      area.y + (area.height - height) / 2);
      break;
    }
    case WindowOp::StartDragging: {
      GdkDisplay* display = gtk_widget_get_display(v->window);
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
      int x = 0, y = 0;
      if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
      break;
    }
    case WindowOp::Destroy:
      gtk_widget_destroy(v->window);
      break;
  }
  return ok_status();
}

void GtkBackend::on_destroy(GtkWidget*, gpointer data) {
  auto* v = static_cast<View*>(data);
  GtkBackend* self = v->backend;
  std::string label = v->label;
  auto it = std::find_if(self->views_.begin(), self->views_.end(),
                         [&](const auto& p) { return p.get() == v; });
  if (it == self->views_.end()) return;
  if (v->accel) g_object_unref(v->accel);
  self->views_.erase(it);
  WindowEvent event{WindowEvent::Kind::Destroyed, label};
  self->host_->on_window_event(event);
}

gboolean GtkBackend::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* v = static_cast<View*>(data);
  v->maximised = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  v->fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    v->minimised = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    v->backend->window_event(
        v, v->minimised ? WindowEvent::Kind::Minimised : WindowEvent::Kind::Restored);
  }
  return FALSE;
}

namespace {

// A Tab (or Shift+Tab) for the window's focused widget, as the keyboard would send it.
void send_tab(GtkWidget* window, bool backward) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (!gdk_window) return;
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Tab, &keys,
                                    &count);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gdk_window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = backward ? GDK_SHIFT_MASK : 0;
    event->key.keyval = backward ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab;
    if (count) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      event->key.group = static_cast<guint8>(keys[0].group);
    }
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
}

}  // namespace

// When Tab passes the page's last control (Shift+Tab its first), WebKit hands the focus to the
// window, which wraps it to its one focusable widget, the view: the next Tab would land on the page
// with no control focused, a stop a screen reader calls an unnamed filler. The view keeps the focus
// and the page gets the Tab again, which starts over at its first (or last) control. Once per key
// press: WebKit also returns the key as unhandled, which asks again, and a Tab handed back that
// passes the end too (a page with nothing to focus) must not go round for ever.
gboolean GtkBackend::on_window_focus(GtkWidget* window, GtkDirectionType direction, gpointer data) {
  auto* v = static_cast<View*>(data);
  if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return FALSE;
  if (gtk_window_get_focus(GTK_WINDOW(window)) != GTK_WIDGET(v->web)) return FALSE;
  if (v->retabbed) return TRUE;
  v->retabbed = true;
  std::string label = v->label;
  const bool backward = direction == GTK_DIR_TAB_BACKWARD;
  v->backend->post([self = v->backend, label, backward] {
    if (View* still = self->find(label)) send_tab(still->window, backward);
  });
  return TRUE;
}

gboolean GtkBackend::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* v = static_cast<View*>(data);
  bool moved = event->x != v->x || event->y != v->y;
  bool resized = event->width != v->width || event->height != v->height;
  v->x = event->x;
  v->y = event->y;
  v->width = event->width;
  v->height = event->height;
  if (moved) v->backend->window_event(v, WindowEvent::Kind::Moved);
  if (resized) v->backend->window_event(v, WindowEvent::Kind::Resized);
  return FALSE;
}

// --- the page ----------------------------------------------------------------------------------

void GtkBackend::on_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  SchemeResponse answer;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (is_our_uri(uri)) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    answer = self->host_->on_scheme_request(path && *path ? path : "/");
  }
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      std::string mime = value.substr(0, value.find(';'));
      webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean GtkBackend::on_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer data) {
  auto* v = static_cast<View*>(data);
  GtkBackend* self = v->backend;
  // Replies live in the message's own context: a second engine of our own in this process would
  // cost its memory and run its own collector beside the view's.
  JSCContext* context = jsc_value_get_context(value);
  auto answer_now = [context, reply](const CallResult& result) {
    Json envelope = result.ok() ? Json{{"ok", true}, {"value", result.value()}}
                                : Json{{"ok", false}, {"error", result.error()}};
    std::string text = dump(envelope);
    JSCValue* js = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, js);
    g_object_unref(js);
  };

  // Only pages of our own scheme may call in; the view never leaves it, this holds the line.
  if (!is_our_uri(webkit_web_view_get_uri(v->web))) {
    answer_now(CallResult(make_error("calls are accepted only from the application's own pages")));
    return TRUE;
  }
  // The page sends its message as JSON text; anything else is converted as the view gives it.
  char* raw = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  ParsedMessage parsed;
  try {
    if (raw) parsed = parse_message(raw);
  } catch (const std::exception&) {
    parsed.value = Json();
  }
  g_free(raw);
  Json& message = parsed.value;
  auto cmd = message.is_object() ? message.find("cmd") : Json::iterator();
  if (!message.is_object() || cmd == message.end() || !cmd->is_string()) {
    answer_now(CallResult(make_error("a call needs the command's name as \"cmd\"")));
    return TRUE;
  }
  if (parsed.too_deep) {
    answer_now(CallResult(
        make_error(too_deep_argument_error(cmd->get<std::string>(), parsed.too_deep_key))));
    return TRUE;
  }
  Json args = Json::object();
  // Moved, not copied.
  if (auto a = message.find("args"); a != message.end() && !a->is_null()) args = std::move(*a);

  // Both are let go on the main thread, after the answer.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  Reply one([self, reply, context, answer_now](CallResult result) {
    auto deliver = [reply, context, answer_now, result = std::move(result)] {
      answer_now(result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    if (self->on_main_thread())
      deliver();
    else
      self->post(std::move(deliver));
  });
  self->host_->on_page_call(
      Call{cmd->get<std::string>(), std::move(args), v->label, std::move(one)});
  return TRUE;
}

gboolean GtkBackend::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* v = static_cast<View*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_our_uri(uri) || (!v->external_url.empty() && target == v->external_url))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  // Links and new windows leave for the system opener; anything else that would leave is dropped.
  bool link =
      type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (link && !is_our_uri(uri)) v->backend->host_->on_external_navigation(v->label, target);
  return TRUE;
}

// --- menus -------------------------------------------------------------------------------------

void GtkBackend::on_menu_item(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<MenuAction*>(data);
  GtkBackend* self = action->backend;
  if (action->item.kind == MenuItem::Kind::Normal) {
    self->host_->on_menu_event(action->item.id);
    return;
  }
  View* v = self->find(action->label);
  auto edit = [&](const char* command) {
    if (v) webkit_web_view_execute_editing_command(v->web, command);
  };
  switch (action->item.predefined) {
    case PredefinedItem::Quit:
      self->host_->on_termination_request();
      break;
    case PredefinedItem::Hide:
      self->hide_application();
      break;
    case PredefinedItem::CloseWindow:
      if (v) self->close_request(v);
      break;
    case PredefinedItem::Minimize:
      if (v) gtk_window_iconify(GTK_WINDOW(v->window));
      break;
    case PredefinedItem::Maximize:
      // The view's own label: its window is there, so the request cannot fail.
      if (v) (void)self->window_op(v->label, WindowOp::ToggleMaximise);
      break;
    case PredefinedItem::Fullscreen:
      if (v) {
        if (v->fullscreen)
          gtk_window_unfullscreen(GTK_WINDOW(v->window));
        else
          gtk_window_fullscreen(GTK_WINDOW(v->window));
      }
      break;
    case PredefinedItem::Undo:
      edit(WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case PredefinedItem::Redo:
      edit(WEBKIT_EDITING_COMMAND_REDO);
      break;
    case PredefinedItem::Cut:
      edit(WEBKIT_EDITING_COMMAND_CUT);
      break;
    case PredefinedItem::Copy:
      edit(WEBKIT_EDITING_COMMAND_COPY);
      break;
    case PredefinedItem::Paste:
      edit(WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case PredefinedItem::SelectAll:
      edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    default:
      break;
  }
}

// Items that have a meaning only on macOS are left out of the menu bar.
bool shown_on_this_system(const MenuItem& item) {
  if (item.kind != MenuItem::Kind::Predefined) return true;
  switch (item.predefined) {
    case PredefinedItem::About:
    case PredefinedItem::Services:
    case PredefinedItem::HideOthers:
    case PredefinedItem::ShowAll:
    case PredefinedItem::BringAllToFront:
      return false;
    default:
      return true;
  }
}

bool add_accelerator(GtkWidget* widget, GtkAccelGroup* group, const std::string& text) {
  auto acc = parse_accelerator(text);
  if (!acc) return false;
  guint key =
      acc->key.size() == 1
          ? gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(acc->key[0])))
          : gdk_keyval_from_name(acc->key.c_str());
  if (key == 0 || key == GDK_KEY_VoidSymbol) return false;
  int mods = 0;
  if (acc->primary || acc->control) mods |= GDK_CONTROL_MASK;
  if (acc->shift) mods |= GDK_SHIFT_MASK;
  if (acc->alt) mods |= GDK_MOD1_MASK;
  if (acc->super) mods |= GDK_SUPER_MASK;
  gtk_widget_add_accelerator(widget, "activate", group, key, static_cast<GdkModifierType>(mods),
                             GTK_ACCEL_VISIBLE);
  return true;
}

void GtkBackend::fill_menu(GtkWidget* shell, const Menu& menu, View* v) {
  bool last_was_separator = true;  // no separator at the top
  GtkWidget* pending_separator = nullptr;
  for (const auto& item : menu.items()) {
    if (!shown_on_this_system(*item)) continue;
    if (item->kind == MenuItem::Kind::Separator) {
      if (!last_was_separator) pending_separator = gtk_separator_menu_item_new();
      last_was_separator = true;
      continue;
    }
    if (item->kind == MenuItem::Kind::Submenu && (!item->submenu || item->submenu->items().empty()))
      continue;
    if (pending_separator) {
      gtk_menu_shell_append(GTK_MENU_SHELL(shell), pending_separator);
      pending_separator = nullptr;
    }
    GtkWidget* widget = gtk_menu_item_new_with_label(item->text.c_str());
    gtk_widget_set_sensitive(widget, item->enabled);
    if (item->kind == MenuItem::Kind::Submenu) {
      GtkWidget* submenu = gtk_menu_new();
      gtk_menu_set_accel_group(GTK_MENU(submenu), v->accel);
      fill_menu(submenu, *item->submenu, v);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
    } else {
      auto* action = new MenuAction{this, v->label, *item};
      action->item.submenu = nullptr;
      g_signal_connect_data(
          widget, "activate", G_CALLBACK(&GtkBackend::on_menu_item), action,
          [](gpointer data, GClosure*) { delete static_cast<MenuAction*>(data); },
          GConnectFlags(0));
      std::string accelerator = item->accelerator;
      if (accelerator.empty() && item->kind == MenuItem::Kind::Predefined) {
        if (item->predefined == PredefinedItem::Quit) accelerator = "CmdOrCtrl+Q";
        if (item->predefined == PredefinedItem::CloseWindow) accelerator = "CmdOrCtrl+W";
      }
      if (!accelerator.empty()) add_accelerator(widget, v->accel, accelerator);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
    last_was_separator = false;
  }
  if (pending_separator) {
    // Never added: a trailing separator is dropped.
    g_object_ref_sink(pending_separator);
    g_object_unref(pending_separator);
  }
}

void GtkBackend::render_menu(View* v) {
  if (v->menubar) {
    gtk_widget_destroy(v->menubar);
    v->menubar = nullptr;
  }
  if (v->accel) {
    gtk_window_remove_accel_group(GTK_WINDOW(v->window), v->accel);
    g_object_unref(v->accel);
    v->accel = nullptr;
  }
  if (!menu_) return;
  v->accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(v->window), v->accel);
  v->menubar = gtk_menu_bar_new();
  fill_menu(v->menubar, *menu_, v);
  gtk_box_pack_start(GTK_BOX(v->box), v->menubar, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(v->box), v->menubar, 0);
  gtk_widget_show_all(v->menubar);
}

// --- status-bar icon ---------------------------------------------------------------------------

Status GtkBackend::create_tray(const TraySpec& spec) {
  GBytes* bytes = g_bytes_new(spec.rgba.data(), spec.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, spec.width,
                                                spec.height, spec.width * 4);
  g_bytes_unref(bytes);
  if (!pixbuf) return make_error("the status-bar icon's image cannot be built");
  if (tray_) g_object_unref(tray_);
  tray_ = gtk_status_icon_new_from_pixbuf(pixbuf);
  g_object_unref(pixbuf);
  gtk_status_icon_set_tooltip_text(tray_, spec.tooltip.c_str());
  gtk_status_icon_set_title(tray_, spec.tooltip.c_str());
  auto on_button = +[](GtkStatusIcon*, GdkEventButton* event, gpointer data) -> gboolean {
    auto* self = static_cast<GtkBackend*>(data);
    TrayEvent e;
    e.kind =
        event->type == GDK_2BUTTON_PRESS ? TrayEvent::Kind::DoubleClick : TrayEvent::Kind::Click;
    e.button = event->button == 1   ? TrayEvent::Button::Left
               : event->button == 3 ? TrayEvent::Button::Right
                                    : TrayEvent::Button::Middle;
    e.state = event->type == GDK_BUTTON_RELEASE ? TrayEvent::ButtonState::Up
                                                : TrayEvent::ButtonState::Down;
    self->host_->on_tray_event(e);
    return TRUE;
  };
  g_signal_connect(tray_, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(tray_, "button-release-event", G_CALLBACK(on_button), this);
  gtk_status_icon_set_visible(tray_, TRUE);
  return ok_status();
}

// --- dialogs -----------------------------------------------------------------------------------

namespace {

struct PendingScriptDialog {
  WebKitScriptDialog* dialog;
  bool answered = false;
};

}  // namespace

// WebKit draws alert and confirm inside the view, titled with the page's address: no screen reader
// finds them there, and the page stops answering it until they close. Ours is a message dialog of
// the window, in the accessibility tree. Prompt and before-unload keep WebKit's.
gboolean GtkBackend::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* v = static_cast<View*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  GtkWidget* box = gtk_message_dialog_new(
      GTK_WINDOW(v->window), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
      webkit_script_dialog_get_message(dialog));
  const std::string title(identity::kProductName);
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  // A message dialog names itself after its type ("Information"); ours is named like its title.
  atk_object_set_name(gtk_widget_get_accessible(box), title.c_str());
  if (confirm) gtk_dialog_add_button(GTK_DIALOG(box), "Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), "OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  auto* pending = new PendingScriptDialog{webkit_script_dialog_ref(dialog)};
  g_signal_connect_data(
      box, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* p = static_cast<PendingScriptDialog*>(data);
        if (p->answered) return;
        p->answered = true;
        if (webkit_script_dialog_get_dialog_type(p->dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
          webkit_script_dialog_confirm_set_confirmed(p->dialog, response == GTK_RESPONSE_OK);
        webkit_script_dialog_close(p->dialog);
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      pending,
      // Destroyed unanswered (its window went first): the page's call still returns, as Cancel.
      [](gpointer data, GClosure*) {
        auto* p = static_cast<PendingScriptDialog*>(data);
        if (!p->answered) webkit_script_dialog_close(p->dialog);
        webkit_script_dialog_unref(p->dialog);
        delete p;
      },
      GConnectFlags(0));
  gtk_widget_show(box);
  return TRUE;
}

void GtkBackend::message_dialog(const MessageDialogSpec& spec, std::function<void(bool)> done) {
  GtkMessageType type = spec.kind == MessageDialogSpec::Kind::Warning ? GTK_MESSAGE_WARNING
                        : spec.kind == MessageDialogSpec::Kind::Error ? GTK_MESSAGE_ERROR
                                                                      : GTK_MESSAGE_INFO;
  if (spec.buttons == MessageDialogSpec::Buttons::YesNo && type == GTK_MESSAGE_INFO)
    type = GTK_MESSAGE_QUESTION;
  GtkWidget* dialog = gtk_message_dialog_new(
      parent_window(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_NONE, "%s", spec.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), spec.title.c_str());
  if (spec.buttons == MessageDialogSpec::Buttons::YesNo) {
    gtk_dialog_add_button(GTK_DIALOG(dialog),
                          spec.cancel_label.empty() ? "No" : spec.cancel_label.c_str(),
                          GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(dialog), spec.ok_label.empty() ? "Yes" : spec.ok_label.c_str(),
                          GTK_RESPONSE_YES);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), spec.ok_label.empty() ? "OK" : spec.ok_label.c_str(),
                          GTK_RESPONSE_OK);
  }
  auto* callback = new std::function<void(bool)>(std::move(done));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* cb = static_cast<std::function<void(bool)>*>(data);
        auto fn = std::move(*cb);
        *cb = nullptr;
        gtk_widget_destroy(GTK_WIDGET(d));
        if (fn) fn(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK);
      }),
      callback,
      [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      GConnectFlags(0));
  gtk_widget_show(dialog);
}

namespace {

// The pick button of the dialog that takes files and folders alike. Not a stock accept response:
// for those the chooser enters a selected folder instead of answering with it.
constexpr gint kPickAnyResponse = 1;

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(chooser);  // local paths only
  for (GSList* n = names; n; n = n->next) {
    paths.emplace_back(static_cast<char*>(n->data));
    g_free(n->data);
  }
  g_slist_free(names);
  return paths;
}

using PathsCallback = std::function<void(std::vector<std::string>)>;

void answer_once(PathsCallback* cb, std::vector<std::string> paths) {
  auto fn = std::move(*cb);
  *cb = nullptr;
  if (fn) fn(std::move(paths));
}

void free_paths_callback(gpointer data, GClosure*) {
  delete static_cast<PathsCallback*>(data);
}

}  // namespace

void GtkBackend::file_dialog(const FileDialogSpec& spec,
                             std::function<void(std::vector<std::string>)> done) {
  GtkFileChooserAction action = spec.mode == FileDialogSpec::Mode::Save
                                    ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : spec.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                 : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWindow* parent = spec.parentless ? nullptr : parent_window();
  // GTK's open action lets only files be chosen and its folder action only folders; files and
  // folders together take a plain chooser dialog whose pick button answers whatever is selected.
  const bool pick_any =
      spec.files_and_folders && spec.mode == FileDialogSpec::Mode::Open && !spec.directory;
  GtkFileChooserNative* native = nullptr;
  GtkWidget* plain = nullptr;
  if (pick_any) {
    plain = gtk_file_chooser_dialog_new(spec.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN,
                                        "_Cancel", GTK_RESPONSE_CANCEL, "_Select", kPickAnyResponse,
                                        nullptr);
    // The default: a double-clicked file (or Enter) picks; a double-clicked folder is entered.
    gtk_dialog_set_default_response(GTK_DIALOG(plain), kPickAnyResponse);
  } else {
    native = gtk_file_chooser_native_new(spec.title.c_str(), parent, action, nullptr, nullptr);
  }
  GtkFileChooser* chooser = pick_any ? GTK_FILE_CHOOSER(plain) : GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, spec.multiple);
  if (spec.mode == FileDialogSpec::Mode::Save)
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (const auto& f : spec.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions)
      gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (!spec.default_path.empty()) {
    std::string path = spec.default_path;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
    } else {
      gchar* base = g_path_get_basename(path.c_str());
      gchar* dir = g_path_get_dirname(path.c_str());
      if (g_path_is_absolute(path.c_str()) && g_file_test(dir, G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(chooser, dir);
      if (spec.mode == FileDialogSpec::Mode::Save) gtk_file_chooser_set_current_name(chooser, base);
      g_free(base);
      g_free(dir);
    }
  }
  auto* callback = new PathsCallback(std::move(done));

  if (pick_any) {
    g_signal_connect_data(plain, "response",
                          G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                            auto* cb = static_cast<PathsCallback*>(data);
                            std::vector<std::string> paths;
                            if (response == kPickAnyResponse)
                              paths = chosen_paths(GTK_FILE_CHOOSER(d));
                            answer_once(cb, std::move(paths));
                            gtk_widget_destroy(GTK_WIDGET(d));
                          }),
                          callback, free_paths_callback, GConnectFlags(0));
    gtk_window_set_modal(GTK_WINDOW(plain), TRUE);
    gtk_widget_show(plain);
    return;
  }

  g_signal_connect_data(native, "response",
                        G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                          auto* cb = static_cast<PathsCallback*>(data);
                          std::vector<std::string> paths;
                          if (response == GTK_RESPONSE_ACCEPT)
                            paths = chosen_paths(GTK_FILE_CHOOSER(d));
                          answer_once(cb, std::move(paths));
                          g_object_unref(d);
                        }),
                        callback, free_paths_callback, GConnectFlags(0));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// --- snapshot (tests) --------------------------------------------------------------------------

void GtkBackend::snapshot(std::string_view label, std::string png_path,
                          std::function<void(std::string)> done) {
  View* v = find(label);
  if (!v) return done("no window labelled " + std::string(label));
  struct Pending {
    std::string path;
    std::function<void(std::string)> done;
  };
  auto* pending = new Pending{std::move(png_path), std::move(done)};
  webkit_web_view_get_snapshot(
      v->web, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!surface) {
          std::string text = error ? error->message : "snapshot failed";
          if (error) g_error_free(error);
          return p->done(text);
        }
        cairo_status_t status = cairo_surface_write_to_png(surface, p->path.c_str());
        cairo_surface_destroy(surface);
        p->done(status == CAIRO_STATUS_SUCCESS ? "" : cairo_status_to_string(status));
      },
      pending);
}

}  // namespace
}  // namespace zorv::platform::shell

using zorv::platform::shell::Backend;
using zorv::platform::shell::GtkBackend;

extern "C" __attribute__((visibility("default"))) Backend* zorv_shell_gtk_create(
    std::string* error) {
  if (!gtk_init_check(nullptr, nullptr)) {
    if (error) *error = "cannot open the display";
    return nullptr;
  }
  return new GtkBackend();
}

// For the smoke test: a script in every page of windows created afterwards.
extern "C" __attribute__((visibility("default"))) void zorv_shell_gtk_add_user_script(
    Backend* backend, const char* js) {
  static_cast<GtkBackend*>(backend)->add_user_script(js);
}

// For the smoke test: the visible part of a window's page as a PNG file; `done` gets an empty
// text on success.
extern "C" __attribute__((visibility("default"))) void zorv_shell_gtk_snapshot(
    Backend* backend, const char* label, const char* png_path,
    void (*done)(const char* error, void* ctx), void* ctx) {
  static_cast<GtkBackend*>(backend)->snapshot(label, png_path,
                                              [done, ctx](std::string e) { done(e.c_str(), ctx); });
}
