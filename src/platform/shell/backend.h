// What a window-system backend does for the application handle, and what it reports back.
// The handle (shell.h) owns the logic; a backend only carries out primitives on its main thread.
// Header-only, so the window-system module links no core code.
//
// The page-side transport, which frontend/src/bridge.js follows:
// - a call: window.webkit.messageHandlers.zorv.postMessage(JSON.stringify({cmd, args})) returns a
//   Promise that resolves to the JSON text of {ok: true, value} or {ok: false, error: "text"};
//   exactly one per call. Both travel as text because the web view's own conversion of objects
//   loses their member order. Calls are taken only from pages of the "zorv" scheme.
// - an event: the shell evaluates window.__zorvEmit(<name>, <payload>) in the page, both arguments
//   written as JSON (event_script below), never pasted as text.
// - a window's focus change reaches that window's page as the event "window://focus-changed" with
//   the payload true or false.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/menu.h"
#include "platform/shell/types.h"

namespace zorv::platform::shell {

inline constexpr std::string_view kScheme = "zorv";
inline constexpr std::string_view kOrigin = "zorv://localhost";
inline constexpr std::string_view kFocusChangedEvent = "window://focus-changed";
// The page's one call that the shell answers itself: its first screen is on the display.
inline constexpr std::string_view kFirstScreenDrawn = "shell:first_screen_drawn";

// One answer of the embedded asset server.
struct SchemeResponse {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The script that delivers one event to a page. JSON is a subset of JavaScript; ASCII-only
// output keeps U+2028 and U+2029 out, and invalid UTF-8 is replaced rather than thrown.
inline std::string event_script(std::string_view name, const Json& payload) {
  auto encode = [](const Json& v) { return v.dump(-1, ' ', true, Json::error_handler_t::replace); };
  return "window.__zorvEmit && window.__zorvEmit(" + encode(Json(std::string(name))) + ", " +
         encode(payload) + ");";
}

// Implemented by the application handle; a backend calls it on its main thread.
class BackendHost {
 public:
  virtual ~BackendHost() = default;
  // The loop runs: first thing on the main thread.
  virtual void on_loop_ready() = 0;
  virtual void on_page_call(Call call) = 0;
  virtual SchemeResponse on_scheme_request(std::string_view path) = 0;
  // A link or a new window in a page: the URL goes to the system opener if its scope allows.
  virtual void on_external_navigation(std::string_view window_label, std::string_view url) = 0;
  // CloseRequested: when no handler prevents it, the backend destroys the window.
  virtual void on_window_event(WindowEvent& event) = 0;
  virtual void on_menu_event(std::string_view id) = 0;
  // A predefined Quit or a session end; the handle decides whether the application ends.
  virtual void on_termination_request() = 0;
  virtual void on_tray_event(const TrayEvent& event) = 0;
  // The user asked for the application again without naming a window (a Dock click on macOS).
  virtual void on_reopen() = 0;
  virtual void log_warning(std::string_view message) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Called once, before anything else.
  virtual void attach(BackendHost* host) = 0;

  // Runs the loop on the calling thread, which becomes the main thread, until quit_loop.
  virtual int run() = 0;
  virtual void quit_loop(int code) = 0;
  // From any thread; the task runs on the main thread. Tasks posted before run wait for it.
  virtual void post(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;

  // Everything below: main thread only.
  virtual Status create_window(const WindowParams& params) = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual Status window_op(std::string_view label, WindowOp op) = 0;
  virtual Result<bool> window_query(std::string_view label, WindowQuery query) const = 0;
  virtual Status set_title(std::string_view label, std::string_view title) = 0;
  virtual Status set_inner_size(std::string_view label, Size size) = 0;
  virtual Status set_min_inner_size(std::string_view label, std::optional<Size> size) = 0;
  virtual Status set_background(std::string_view label, Rgba colour) = 0;
  virtual Status set_zoom(std::string_view label, double factor) = 0;
  virtual Status set_always_on_top(std::string_view label, bool on) = 0;
  virtual Status set_visible_on_all_workspaces(std::string_view label, bool on) = 0;
  virtual Status set_max_inner_size(std::string_view label, std::optional<Size> size) = 0;
  virtual Status set_position(std::string_view label, PhysicalPosition position) = 0;
  virtual Result<double> scale_factor(std::string_view label) const = 0;
  virtual Result<PhysicalSize> inner_size(std::string_view label) const = 0;
  virtual Result<PhysicalPosition> outer_position(std::string_view label) const = 0;
  // Errors are ignored by the page's own script too: a failed evaluation answers nothing.
  virtual Status evaluate_script(std::string_view label, std::string_view script) = 0;
  // The native window's state, kept by the backend; a window without a native side fails.
  virtual Result<NativeWindowProps> native_window(std::string_view label) const = 0;
  virtual Status set_native_window(std::string_view label, const NativeWindowProps& props) = 0;

  // The displays; none when the window is on no display or there is no primary one.
  virtual Result<std::vector<Monitor>> monitors() const = 0;
  virtual Result<std::optional<Monitor>> current_monitor(std::string_view label) const = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() const = 0;
  virtual void deliver_event(std::string_view label, std::string_view name,
                             const Json& payload) = 0;

  virtual void set_activation_policy(ActivationPolicy policy) = 0;
  virtual void activate_application() = 0;
  virtual void hide_application() = 0;
  // For every window, those built later too.
  virtual void set_theme(Theme theme) = 0;

  // The menu stays alive while installed; render it again after each change.
  virtual Status set_app_menu(std::shared_ptr<Menu> menu) = 0;
  virtual Status create_tray(const TraySpec& spec) = 0;

  // The callbacks run on the main thread.
  virtual void message_dialog(const MessageDialogSpec& spec,
                              std::function<void(bool accepted)> done) = 0;
  virtual void file_dialog(const FileDialogSpec& spec,
                           std::function<void(std::vector<std::string> paths)> done) = 0;
  virtual Status open_url(std::string_view url) = 0;
};

}  // namespace zorv::platform::shell
