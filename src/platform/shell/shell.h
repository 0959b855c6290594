// The application handle: windows and web views by label, managed state, events to every page,
// menus, the status-bar icon, a run loop whose exit can be refused, activation policy, paths,
// dialogs, the URL opener, the login item, single instance, notifications and posting to the main
// thread. One backend carries out the window-system work: gtk/ (loaded at run time, loader.h) or
// headless/ (tests). The page-side transport is described in backend.h.
//
// Threads: handlers (run, window, menu, tray, second launch) and the command handler run on the
// main thread. Window, menu and tray methods may be called from any thread: off the main thread
// they are posted there and the caller waits for the answer, so never call them from a thread the
// main thread is waiting for. emit and post never wait.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/shell/backend.h"
#include "platform/shell/menu.h"
#include "platform/shell/types.h"

namespace zorv::platform::shell {

// The log target of every source of this module.
inline constexpr std::string_view kLogTarget = "zorv_block_lib::platform::shell";

class LoginItem;
class SingleInstance;

struct AppConfig {
  std::string product_name;  // menus, the login item's file name and label
  std::string identifier;    // names the data and log folders
  // The embedded front end; unset answers 404 for every path.
  std::function<SchemeResponse(std::string_view path)> serve_asset;
  // Arguments the login item starts the executable with.
  std::vector<std::string> login_item_args;
  // Empty: the executable's own folder.
  std::filesystem::path resource_dir;
  // Names the instance a second launch finds (its lock file lies beside it, its socket address is
  // derived from it); empty: the user's runtime folder.
  std::filesystem::path single_instance_socket;
};

enum class NotificationPermission { Granted, Denied, Prompt };
// "Granted", "Denied", "Prompt".
std::string_view debug_name(NotificationPermission permission);

class App final : private BackendHost {
 public:
  App(std::unique_ptr<Backend> backend, AppConfig config);
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // --- run loop -------------------------------------------------------------------------------
  using SetupFn = std::function<Status(App&)>;
  // Runs the loop on the calling thread, which becomes the main thread. `setup` runs first, on the
  // main thread, before any window exists; its error ends the loop and is returned as
  // "Failed to setup app: ...". Otherwise answers the loop's exit code.
  Result<int> run(SetupFn setup, RunEventHandler on_run_event);
  // An exit request the run-event handler may refuse.
  void request_exit(std::optional<int> code = std::nullopt);
  void post(std::function<void()> task);
  bool on_main_thread() const;

  // --- managed state: one value per type, for the life of the application ----------------------
  // False (and nothing changes) when a value of this type is already managed.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    return managed_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }
  template <typename T, typename... Args>
  bool manage_new(Args&&... args) {
    return manage<T>(std::make_shared<T>(std::forward<Args>(args)...));
  }
  // nullptr when not managed.
  template <typename T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = managed_.find(std::type_index(typeid(T)));
    return it == managed_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // --- commands and events --------------------------------------------------------------------
  // The application's own commands. Plugin commands ("plugin:...") never reach it; names it
  // declines fail with "Command {name} not found".
  void set_command_handler(CommandHandler handler);
  // To every page of every window.
  void emit(std::string_view event, const Json& payload);
  void emit_to(std::string_view label, std::string_view event, const Json& payload);

  // --- windows (each window holds one web view with the same label) ---------------------------
  Status create_window(const WindowParams& params);
  bool window_exists(std::string_view label);
  std::vector<std::string> window_labels();
  Status show(std::string_view label);
  Status hide(std::string_view label);
  Status set_focus(std::string_view label);
  Status minimise(std::string_view label);
  Status unminimise(std::string_view label);
  Status centre(std::string_view label);
  Status start_dragging(std::string_view label);
  // A close request: the window's handlers may keep it.
  Status close(std::string_view label);
  Status destroy(std::string_view label);
  Result<bool> is_visible(std::string_view label);
  Result<bool> is_minimised(std::string_view label);
  Result<bool> is_focused(std::string_view label);
  Status set_title(std::string_view label, std::string_view title);
  Status set_inner_size(std::string_view label, Size size);
  Status set_min_inner_size(std::string_view label, std::optional<Size> size);
  Status set_background(std::string_view label, Rgba colour);
  Status set_zoom(std::string_view label, double factor);
  Status set_always_on_top(std::string_view label, bool on);
  Status set_visible_on_all_workspaces(std::string_view label, bool on);
  Status set_max_inner_size(std::string_view label, std::optional<Size> size);
  Status set_position(std::string_view label, PhysicalPosition position);
  // Shown in front of other windows, without focus and without activating the application.
  Status show_inactive(std::string_view label);
  Result<double> scale_factor(std::string_view label);
  Result<PhysicalSize> inner_size(std::string_view label);
  Result<PhysicalPosition> outer_position(std::string_view label);
  Status eval(std::string_view label, std::string_view script);
  // The native window's class and properties (platform/panel changes them).
  Result<NativeWindowProps> native_window(std::string_view label);
  // Reads, changes and writes back in one step on the main thread.
  Status update_native_window(std::string_view label,
                              const std::function<void(NativeWindowProps&)>& change);

  // --- displays ---------------------------------------------------------------------------------
  Result<std::vector<Monitor>> available_monitors();
  Result<std::optional<Monitor>> current_monitor(std::string_view label);
  Result<std::optional<Monitor>> primary_monitor();
  // Runs for every event of that window until it is destroyed, in the order added. False when
  // the window does not exist.
  bool on_window_event(std::string_view label, WindowEventHandler handler);

  // --- the application as a whole ---------------------------------------------------------------
  void set_activation_policy(ActivationPolicy policy);
  ActivationPolicy activation_policy() const;
  // Bring the application forward, above other applications.
  void activate();
  // Every window goes out of sight.
  void hide_application();
  // The menu bar's look; the page draws its own.
  void set_theme(Theme theme);
  // A termination request (the predefined Quit item, a session end): the handler answers whether
  // the application may end. Without one it ends. Answers whether it replaced an earlier handler.
  bool set_termination_handler(std::function<bool()> should_terminate);

  // --- menus ------------------------------------------------------------------------------------
  std::shared_ptr<Menu> default_menu() const;
  Status set_app_menu(std::shared_ptr<Menu> menu);
  std::shared_ptr<Menu> app_menu() const;
  // Ids of the chosen normal items.
  void set_menu_event_handler(std::function<void(std::string_view id)> handler);

  // --- status-bar icon --------------------------------------------------------------------------
  Status create_tray(const TraySpec& spec, std::function<void(const TrayEvent&)> handler);

  // --- paths ------------------------------------------------------------------------------------
  // "Library/Application Support/<identifier>" and "Library/Logs/<identifier>" under the home.
  std::optional<std::filesystem::path> app_data_dir() const;
  std::optional<std::filesystem::path> app_log_dir() const;
  // The configured folder, else the executable's own; fails when that is not a folder.
  Result<std::filesystem::path> resource_dir() const;

  // --- dialogs (callbacks on the main thread; the blocking form never on the main thread) --------
  void message_dialog(const MessageDialogSpec& spec, std::function<void(bool accepted)> done);
  // No paths when cancelled. Picked paths become readable and writable for the page (fs plugin).
  void file_dialog(const FileDialogSpec& spec, std::function<void(std::vector<std::string>)> done);
  std::vector<std::string> file_dialog_blocking(const FileDialogSpec& spec);
  bool was_picked(const std::filesystem::path& path) const;

  // --- URL opener -------------------------------------------------------------------------------
  // The system's handler for the URL, unchecked: for the core's own addresses.
  Status open_url(std::string_view url);
  // The opener's global URL scope of the permission list: where links in our pages may lead.
  static bool url_in_opener_scope(std::string_view url);

  // --- login item, single instance, notifications ---------------------------------------------
  LoginItem& login_item();
  // True when this process is the one that runs; false when a running one took this launch (its
  // handler gets our arguments and working folder) and this process should end with status 0.
  Result<bool> ensure_single_instance(
      std::function<void(App&, std::vector<std::string> args, std::string cwd)> on_second_launch,
      std::vector<std::string> args);
  // Why the guard could not be set up at the last call; empty when it was (or was not asked for).
  // The guard runs before logging starts, so the setup step logs it.
  std::string single_instance_failure() const;
  NotificationPermission notification_permission_state() const {
    return NotificationPermission::Granted;
  }
  NotificationPermission request_notification_permission() {
    return NotificationPermission::Granted;
  }

  Backend& backend() { return *backend_; }

 private:
  // BackendHost
  void on_loop_ready() override;
  void on_page_call(Call call) override;
  SchemeResponse on_scheme_request(std::string_view path) override;
  void on_external_navigation(std::string_view window_label, std::string_view url) override;
  void on_window_event(WindowEvent& event) override;
  void on_menu_event(std::string_view id) override;
  void on_termination_request() override;
  void on_tray_event(const TrayEvent& event) override;
  void on_reopen() override;
  void log_warning(std::string_view message) override;

  template <typename F>
  auto on_main(F&& f) -> decltype(f());
  Status op(std::string_view label, WindowOp op);
  Result<bool> query(std::string_view label, WindowQuery q);
  void dispatch_run_event(RunEvent& event);
  void end_loop(int code);
  void remember_picked(const std::vector<std::string>& paths);
  bool handle_plugin_command(Call& call);
  void note_first_screen(Call& call);

  std::unique_ptr<Backend> backend_;
  AppConfig config_;
  std::atomic<bool> running_{false};
  std::atomic<bool> ended_{false};
  std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();
  std::atomic<bool> first_screen_logged_{false};

  SetupFn setup_;
  RunEventHandler run_handler_;
  std::optional<std::string> setup_error_;

  mutable std::mutex state_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> managed_;

  mutable std::mutex mutex_;  // guards the members below
  CommandHandler command_handler_;
  std::function<bool()> termination_handler_;
  std::function<void(std::string_view)> menu_handler_;
  std::function<void(const TrayEvent&)> tray_handler_;
  std::map<std::string, std::vector<WindowEventHandler>, std::less<>> window_handlers_;
  std::shared_ptr<Menu> app_menu_;
  ActivationPolicy policy_ = ActivationPolicy::Regular;
  std::set<std::filesystem::path> picked_;
  std::uint64_t next_listener_id_ = 1;

  std::unique_ptr<LoginItem> login_item_;
  std::unique_ptr<SingleInstance> single_instance_;
  std::string single_instance_failure_;
};

}  // namespace zorv::platform::shell
