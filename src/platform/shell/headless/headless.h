// The shell without a display: windows are records, the main loop is a real thread draining a
// task queue, and tests act as the user and as the pages through the control methods below.
#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/shell/backend.h"

namespace zorv::platform::shell {

class HeadlessBackend final : public Backend {
 public:
  struct WindowRecord {
    WindowParams params;
    std::string title;
    Size inner_size;
    std::optional<Size> min_inner_size;
    std::optional<Rgba> background;
    bool visible = true;
    bool minimised = false;
    bool maximised = false;
    bool focused = false;
    bool always_on_top = false;
    bool all_workspaces = false;
    bool skip_taskbar = false;
    double zoom = 1.0;
    std::optional<Size> max_inner_size;
    PhysicalPosition position;
    NativeWindowProps native;
    std::vector<std::string> scripts;  // evaluated in its page, in order
    int inactive_shows = 0;            // shown in front without focus
  };
  struct Delivered {
    std::string name;
    Json payload;
    std::string script;  // what a real page would have evaluated
  };
  struct Replied {
    std::string label;
    std::string command;
    CallResult result;
  };

  HeadlessBackend();
  ~HeadlessBackend() override;

  // --- Backend ---
  void attach(BackendHost* host) override { host_ = host; }
  int run() override;
  void quit_loop(int code) override;
  void post(std::function<void()> task) override;
  bool on_main_thread() const override;
  Status create_window(const WindowParams& params) override;
  std::vector<std::string> window_labels() const override;
  Status window_op(std::string_view label, WindowOp op) override;
  Result<bool> window_query(std::string_view label, WindowQuery query) const override;
  Status set_title(std::string_view label, std::string_view title) override;
  Status set_inner_size(std::string_view label, Size size) override;
  Status set_min_inner_size(std::string_view label, std::optional<Size> size) override;
  Status set_background(std::string_view label, Rgba colour) override;
  Status set_zoom(std::string_view label, double factor) override;
  Status set_always_on_top(std::string_view label, bool on) override;
  Status set_visible_on_all_workspaces(std::string_view label, bool on) override;
  Status set_max_inner_size(std::string_view label, std::optional<Size> size) override;
  Status set_position(std::string_view label, PhysicalPosition position) override;
  Result<double> scale_factor(std::string_view label) const override;
  Result<PhysicalSize> inner_size(std::string_view label) const override;
  Result<PhysicalPosition> outer_position(std::string_view label) const override;
  Status evaluate_script(std::string_view label, std::string_view script) override;
  Result<NativeWindowProps> native_window(std::string_view label) const override;
  Status set_native_window(std::string_view label, const NativeWindowProps& props) override;
  Result<std::vector<Monitor>> monitors() const override;
  Result<std::optional<Monitor>> current_monitor(std::string_view label) const override;
  Result<std::optional<Monitor>> primary_monitor() const override;
  void deliver_event(std::string_view label, std::string_view name, const Json& payload) override;
  void set_activation_policy(ActivationPolicy policy) override;
  void activate_application() override;
  void hide_application() override;
  void set_theme(Theme theme) override;
  Status set_app_menu(std::shared_ptr<Menu> menu) override;
  Status create_tray(const TraySpec& spec) override;
  void message_dialog(const MessageDialogSpec& spec, std::function<void(bool)> done) override;
  void file_dialog(const FileDialogSpec& spec,
                   std::function<void(std::vector<std::string>)> done) override;
  Status open_url(std::string_view url) override;

  // --- control for tests (any thread) ---
  // Runs `task` on the main thread and waits for it.
  void run_on_main(std::function<void()> task);
  void stop(int code = 0);

  // A page of window `label` calls a command; the future holds the reply.
  std::future<CallResult> invoke(std::string label, std::string command,
                                 Json args = Json::object());
  // What the asset server answers a page of ours.
  SchemeResponse request(std::string path);
  // The user clicks a link to `url` in a page.
  void click_link(std::string label, std::string url);
  void user_close(std::string label);
  void user_focus(std::string label);
  void user_minimise(std::string label);
  void user_restore(std::string label);
  void choose_menu_item(std::string id);
  void tray_event(TrayEvent event);
  void request_termination();
  void reopen();

  // The displays, the primary one by index (none when out of range). Until set: one display of
  // 1920 by 1080 at the origin, scale 1. A window is on the display that holds its position.
  void set_monitors(std::vector<Monitor> monitors, size_t primary = 0);
  void fail_monitor_queries(bool fail);
  void fail_geometry_queries(bool fail);
  // Windows created afterwards have no native side.
  void fail_native_windows(bool fail);
  // Moves a window as the user would (physical pixels).
  void user_move(std::string label, PhysicalPosition position);

  // The next dialogs' answers; without one a message dialog is declined and a file dialog
  // cancelled.
  void answer_next_message_dialog(bool accepted);
  void answer_next_file_dialog(std::vector<std::string> paths);

  // Snapshots.
  std::optional<WindowRecord> window(std::string_view label) const;
  std::vector<Delivered> events(std::string_view label) const;
  // Waits until `label` has received at least `count` events.
  bool wait_for_events(std::string_view label, size_t count,
                       std::chrono::milliseconds timeout) const;
  std::vector<Replied> replies() const;
  std::vector<std::string> opened_urls() const;
  std::vector<MessageDialogSpec> message_dialogs() const;
  std::vector<FileDialogSpec> file_dialogs() const;
  std::optional<TraySpec> tray() const;
  std::shared_ptr<Menu> menu() const;
  int menu_renders() const;
  ActivationPolicy activation_policy() const;
  int activations() const;
  int application_hides() const;
  Theme theme() const;

 private:
  WindowRecord* find(std::string_view label);
  const WindowRecord* find(std::string_view label) const;
  void notify(WindowEvent::Kind kind, std::string label);
  const Monitor* monitor_at(PhysicalPosition position) const;
  const Monitor* primary() const;
  double scale_of(const WindowRecord& w) const;

  BackendHost* host_ = nullptr;
  std::atomic<std::thread::id> main_thread_{};
  std::atomic<bool> running_{false};

  mutable std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
  int exit_code_ = 0;

  // Everything below is touched on the main thread and read by tests under this lock.
  mutable std::mutex mutex_;
  mutable std::condition_variable events_cv_;
  std::vector<std::pair<std::string, WindowRecord>> windows_;  // in creation order
  std::map<std::string, std::vector<Delivered>, std::less<>> events_;
  std::vector<Replied> replies_;
  std::vector<std::string> opened_urls_;
  std::vector<MessageDialogSpec> message_dialogs_;
  std::vector<FileDialogSpec> file_dialogs_;
  std::deque<bool> message_answers_;
  std::deque<std::vector<std::string>> file_answers_;
  std::optional<TraySpec> tray_;
  std::shared_ptr<Menu> menu_;
  int menu_renders_ = 0;
  ActivationPolicy policy_ = ActivationPolicy::Regular;
  int activations_ = 0;
  int application_hides_ = 0;
  Theme theme_ = Theme::System;
  std::vector<Monitor> monitors_{Monitor{"headless-0", {0, 0}, {1920, 1080}, 1}};
  size_t primary_ = 0;
  bool fail_monitors_ = false;
  bool fail_geometry_ = false;
  bool fail_native_ = false;
};

}  // namespace zorv::platform::shell
