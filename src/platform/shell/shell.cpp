#include "platform/shell/shell.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>

#include "app_config/permission_list.h"
#include "platform/paths.h"
#include "platform/shell/login_item.h"
#include "platform/shell/single_instance.h"
#include "support/json.h"
#include "support/log.h"
#include "support/text.h"

namespace zorv::platform::shell {
namespace {

// Each argument keeps to the reader's nesting limit. Checked before any handler runs, so nothing
// copies, prints or reads an argument recursively that could run the stack out.
std::optional<std::string> too_deep_argument(const Call& call) {
  static_assert(kMaxArgumentDepth == json::kMaxDepth);
  if (!json::nests_deeper_than(call.args, kMaxArgumentDepth + 1)) return std::nullopt;
  if (call.args.is_object()) {
    for (auto it = call.args.begin(); it != call.args.end(); ++it)
      if (json::nests_deeper_than(it.value(), kMaxArgumentDepth))
        return too_deep_argument_error(call.command, it.key());
  }
  return too_deep_argument_error(call.command, "");
}

}  // namespace

std::string_view debug_name(NotificationPermission permission) {
  switch (permission) {
    case NotificationPermission::Granted:
      return "Granted";
    case NotificationPermission::Denied:
      return "Denied";
    case NotificationPermission::Prompt:
      return "Prompt";
  }
  return "Prompt";
}

App::App(std::unique_ptr<Backend> backend, AppConfig config)
    : backend_(std::move(backend)), config_(std::move(config)) {
  backend_->attach(this);
}

App::~App() {
  // The listener posts to the backend; it goes first.
  single_instance_.reset();
}

// Off the main thread while the loop runs, the work is posted and the caller waits. Should the
// loop end before the task ran, the caller takes it back and runs it itself.
template <typename F>
auto App::on_main(F&& f) -> decltype(f()) {
  using R = decltype(f());
  if (!running_.load() || backend_->on_main_thread()) return f();
  struct Task {
    std::atomic<bool> claimed{false};
    std::promise<R> promise;
  };
  auto task = std::make_shared<Task>();
  auto* fn = &f;
  backend_->post([task, fn] {
    if (task->claimed.exchange(true)) return;
    try {
      task->promise.set_value((*fn)());
    } catch (...) {
      task->promise.set_exception(std::current_exception());
    }
  });
  auto future = task->promise.get_future();
  while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (!running_.load() && !task->claimed.exchange(true)) return f();
  }
  return future.get();
}

// --- run loop -------------------------------------------------------------------------------

Result<int> App::run(SetupFn setup, RunEventHandler on_run_event) {
  setup_ = std::move(setup);
  run_handler_ = std::move(on_run_event);
  int code = backend_->run();
  running_ = false;
  if (setup_error_) return make_error("Failed to setup app: " + *setup_error_);
  return code;
}

void App::on_loop_ready() {
  running_ = true;
  if (setup_) {
    Status status = ok_status();
    try {
      status = setup_(*this);
    } catch (const std::exception& e) {
      status = make_error(e.what());
    }
    if (!status) {
      setup_error_ = status.error();
      backend_->quit_loop(1);
      return;
    }
  }
  RunEvent ready{RunEvent::Kind::Ready, std::nullopt};
  dispatch_run_event(ready);
}

void App::dispatch_run_event(RunEvent& event) {
  if (run_handler_) run_handler_(event);
}

void App::end_loop(int code) {
  RunEvent exit{RunEvent::Kind::Exit, code};
  dispatch_run_event(exit);
  backend_->quit_loop(code);
}

void App::request_exit(std::optional<int> code) {
  post([this, code] {
    RunEvent event{RunEvent::Kind::ExitRequested, code};
    dispatch_run_event(event);
    if (!event.prevent_exit) end_loop(code.value_or(0));
  });
}

void App::post(std::function<void()> task) {
  backend_->post(std::move(task));
}

bool App::on_main_thread() const {
  return backend_->on_main_thread();
}

// --- commands and events --------------------------------------------------------------------

void App::set_command_handler(CommandHandler handler) {
  std::lock_guard lock(mutex_);
  command_handler_ = std::move(handler);
}

void App::on_page_call(Call call) {
  if (auto refused = too_deep_argument(call)) {
    call.reply.reject(std::move(*refused));
    return;
  }
  if (call.command == kFirstScreenDrawn) {
    note_first_screen(call);
    return;
  }
  if (call.command.rfind("plugin:", 0) == 0) {
    try {
      handle_plugin_command(call);
    } catch (const std::exception& e) {
      call.reply.reject(e.what());
    }
    return;
  }
  CommandHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = command_handler_;
  }
  bool handled = false;
  try {
    handled = handler && handler(call);
  } catch (const std::exception& e) {
    call.reply.reject(e.what());
    return;
  }
  if (!handled) call.reply.reject("Command " + call.command + " not found");
}

// The page's start steps, each as ms after the shell's start: the page sends its clock's reading
// with the steps, so its time origin lies that far before now.
static std::string page_steps(const Json& args, double elapsed_ms) {
  if (!args.is_object()) return {};
  const auto now = args.find("now");
  const auto steps = args.find("steps");
  if (now == args.end() || !now->is_number() || steps == args.end() || !steps->is_array())
    return {};
  const double origin = elapsed_ms - now->get<double>();
  std::string text = fmt::format("; page steps in ms after start: page-start {:.0f}", origin);
  for (const auto& step : *steps)
    if (step.is_array() && step.size() == 2 && step[0].is_string() && step[1].is_number())
      text +=
          fmt::format(", {} {:.0f}", step[0].get<std::string>(), origin + step[1].get<double>());
  return text;
}

// The page reports the frame after its first screen was drawn; one line says how long start-up
// took and where the time went.
void App::note_first_screen(Call& call) {
  if (!first_screen_logged_.exchange(true)) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - created_);
    const double elapsed_ms = static_cast<double>(elapsed.count()) / 1000.0;
    log::info(kLogTarget, "first screen drawn in window {} {:.0f} ms after start{}",
              call.window_label, elapsed_ms, page_steps(call.args, elapsed_ms));
  }
  call.reply.resolve(nullptr);
}

void App::emit(std::string_view event, const Json& payload) {
  auto deliver = [this, name = std::string(event), payload] {
    for (const auto& label : backend_->window_labels())
      backend_->deliver_event(label, name, payload);
  };
  if (!running_.load() || backend_->on_main_thread())
    deliver();
  else
    backend_->post(std::move(deliver));
}

void App::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  auto deliver = [this, label = std::string(label), name = std::string(event), payload] {
    backend_->deliver_event(label, name, payload);
  };
  if (!running_.load() || backend_->on_main_thread())
    deliver();
  else
    backend_->post(std::move(deliver));
}

SchemeResponse App::on_scheme_request(std::string_view path) {
  if (!config_.serve_asset) return SchemeResponse{};
  return config_.serve_asset(path);
}

void App::on_external_navigation(std::string_view window_label, std::string_view url) {
  if (!url_in_opener_scope(url)) {
    log::warn(kLogTarget, "navigation from {} refused: {}", window_label, text::debug_escape(url));
    return;
  }
  if (auto status = backend_->open_url(url); !status)
    log::warn(kLogTarget, "open {}: {}", text::debug_escape(url), status.error());
}

void App::log_warning(std::string_view message) {
  log::warn(kLogTarget, "{}", message);
}

// --- windows --------------------------------------------------------------------------------

Status App::create_window(const WindowParams& params) {
  return on_main([&]() -> Status {
    for (const auto& label : backend_->window_labels())
      if (label == params.label)
        return make_error("a window labelled " + params.label + " already exists");
    {
      std::lock_guard lock(mutex_);
      window_handlers_.erase(params.label);
    }
    return backend_->create_window(params);
  });
}

bool App::window_exists(std::string_view label) {
  return on_main([&] {
    for (const auto& l : backend_->window_labels())
      if (l == label) return true;
    return false;
  });
}

std::vector<std::string> App::window_labels() {
  return on_main([&] { return backend_->window_labels(); });
}

Status App::op(std::string_view label, WindowOp which) {
  return on_main([&] { return backend_->window_op(label, which); });
}

Result<bool> App::query(std::string_view label, WindowQuery q) {
  return on_main([&] { return backend_->window_query(label, q); });
}

Status App::show(std::string_view label) {
  return op(label, WindowOp::Show);
}
Status App::hide(std::string_view label) {
  return op(label, WindowOp::Hide);
}
Status App::set_focus(std::string_view label) {
  return op(label, WindowOp::Focus);
}
Status App::minimise(std::string_view label) {
  return op(label, WindowOp::Minimise);
}
Status App::unminimise(std::string_view label) {
  return op(label, WindowOp::Unminimise);
}
Status App::centre(std::string_view label) {
  return op(label, WindowOp::Centre);
}
Status App::start_dragging(std::string_view label) {
  return op(label, WindowOp::StartDragging);
}
Status App::destroy(std::string_view label) {
  return op(label, WindowOp::Destroy);
}
Result<bool> App::is_visible(std::string_view label) {
  return query(label, WindowQuery::Visible);
}
Result<bool> App::is_minimised(std::string_view label) {
  return query(label, WindowQuery::Minimised);
}
Result<bool> App::is_focused(std::string_view label) {
  return query(label, WindowQuery::Focused);
}

Status App::close(std::string_view label) {
  return on_main([&]() -> Status {
    if (!window_exists(label)) return make_error("no window labelled " + std::string(label));
    WindowEvent event{WindowEvent::Kind::CloseRequested, std::string(label)};
    on_window_event(event);
    if (event.prevent_close) return ok_status();
    return backend_->window_op(label, WindowOp::Destroy);
  });
}

Status App::set_title(std::string_view label, std::string_view title) {
  return on_main([&] { return backend_->set_title(label, title); });
}
Status App::set_inner_size(std::string_view label, Size size) {
  return on_main([&] { return backend_->set_inner_size(label, size); });
}
Status App::set_min_inner_size(std::string_view label, std::optional<Size> size) {
  return on_main([&] { return backend_->set_min_inner_size(label, size); });
}
Status App::set_background(std::string_view label, Rgba colour) {
  return on_main([&] { return backend_->set_background(label, colour); });
}
Status App::set_zoom(std::string_view label, double factor) {
  return on_main([&] { return backend_->set_zoom(label, factor); });
}
Status App::set_always_on_top(std::string_view label, bool on) {
  return on_main([&] { return backend_->set_always_on_top(label, on); });
}
Status App::set_visible_on_all_workspaces(std::string_view label, bool on) {
  return on_main([&] { return backend_->set_visible_on_all_workspaces(label, on); });
}
Status App::set_max_inner_size(std::string_view label, std::optional<Size> size) {
  return on_main([&] { return backend_->set_max_inner_size(label, size); });
}
Status App::set_position(std::string_view label, PhysicalPosition position) {
  return on_main([&] { return backend_->set_position(label, position); });
}
Status App::show_inactive(std::string_view label) {
  return op(label, WindowOp::ShowInactive);
}
Result<double> App::scale_factor(std::string_view label) {
  return on_main([&] { return backend_->scale_factor(label); });
}
Result<PhysicalSize> App::inner_size(std::string_view label) {
  return on_main([&] { return backend_->inner_size(label); });
}
Result<PhysicalPosition> App::outer_position(std::string_view label) {
  return on_main([&] { return backend_->outer_position(label); });
}
Status App::eval(std::string_view label, std::string_view script) {
  return on_main([&] { return backend_->evaluate_script(label, script); });
}
Result<NativeWindowProps> App::native_window(std::string_view label) {
  return on_main([&] { return backend_->native_window(label); });
}
Status App::update_native_window(std::string_view label,
                                 const std::function<void(NativeWindowProps&)>& change) {
  return on_main([&]() -> Status {
    auto props = backend_->native_window(label);
    if (!props) return make_error(props.error());
    change(*props);
    return backend_->set_native_window(label, *props);
  });
}

Result<std::vector<Monitor>> App::available_monitors() {
  return on_main([&] { return backend_->monitors(); });
}
Result<std::optional<Monitor>> App::current_monitor(std::string_view label) {
  return on_main([&] { return backend_->current_monitor(label); });
}
Result<std::optional<Monitor>> App::primary_monitor() {
  return on_main([&] { return backend_->primary_monitor(); });
}

bool App::on_window_event(std::string_view label, WindowEventHandler handler) {
  if (!window_exists(label)) return false;
  std::lock_guard lock(mutex_);
  auto it = window_handlers_.find(label);
  if (it == window_handlers_.end())
    it = window_handlers_.emplace(std::string(label), std::vector<WindowEventHandler>{}).first;
  it->second.push_back(std::move(handler));
  return true;
}

void App::on_window_event(WindowEvent& event) {
  std::vector<WindowEventHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    if (auto it = window_handlers_.find(event.label); it != window_handlers_.end())
      handlers = it->second;
  }
  for (auto& handler : handlers) handler(event);

  using K = WindowEvent::Kind;
  if (event.kind == K::Focused || event.kind == K::Blurred)
    backend_->deliver_event(event.label, kFocusChangedEvent, event.kind == K::Focused);
  if (event.kind == K::Destroyed) {
    {
      std::lock_guard lock(mutex_);
      window_handlers_.erase(event.label);
    }
    if (backend_->window_labels().empty()) {
      RunEvent exit_request{RunEvent::Kind::ExitRequested, std::nullopt};
      dispatch_run_event(exit_request);
      if (!exit_request.prevent_exit) end_loop(0);
    }
  }
}

// --- the application ------------------------------------------------------------------------

void App::set_activation_policy(ActivationPolicy policy) {
  on_main([&] {
    {
      std::lock_guard lock(mutex_);
      policy_ = policy;
    }
    backend_->set_activation_policy(policy);
    return true;
  });
}

void App::set_theme(Theme theme) {
  on_main([&] {
    backend_->set_theme(theme);
    return true;
  });
}

ActivationPolicy App::activation_policy() const {
  std::lock_guard lock(mutex_);
  return policy_;
}

void App::activate() {
  on_main([&] {
    backend_->activate_application();
    return true;
  });
}

void App::hide_application() {
  on_main([&] {
    backend_->hide_application();
    return true;
  });
}

bool App::set_termination_handler(std::function<bool()> should_terminate) {
  std::lock_guard lock(mutex_);
  bool replaced = static_cast<bool>(termination_handler_);
  termination_handler_ = std::move(should_terminate);
  return replaced;
}

void App::on_termination_request() {
  std::function<bool()> handler;
  {
    std::lock_guard lock(mutex_);
    handler = termination_handler_;
  }
  if (!handler || handler()) end_loop(0);
}

// --- menus and tray -------------------------------------------------------------------------

std::shared_ptr<Menu> App::default_menu() const {
  return default_app_menu(config_.product_name);
}

Status App::set_app_menu(std::shared_ptr<Menu> menu) {
  return on_main([&]() -> Status {
    std::shared_ptr<Menu> previous;
    {
      std::lock_guard lock(mutex_);
      previous = app_menu_;
      app_menu_ = menu;
    }
    if (previous && previous != menu) previous->set_on_change(nullptr);
    if (menu) {
      std::weak_ptr<Menu> weak = menu;
      menu->set_on_change([this, weak] {
        if (auto m = weak.lock()) {
          if (auto status = backend_->set_app_menu(m); !status)
            log::warn(kLogTarget, "menu update: {}", status.error());
        }
      });
    }
    return backend_->set_app_menu(menu);
  });
}

std::shared_ptr<Menu> App::app_menu() const {
  std::lock_guard lock(mutex_);
  return app_menu_;
}

void App::set_menu_event_handler(std::function<void(std::string_view)> handler) {
  std::lock_guard lock(mutex_);
  menu_handler_ = std::move(handler);
}

void App::on_menu_event(std::string_view id) {
  std::function<void(std::string_view)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = menu_handler_;
  }
  if (handler) handler(id);
}

Status App::create_tray(const TraySpec& spec, std::function<void(const TrayEvent&)> handler) {
  if (spec.width <= 0 || spec.height <= 0 ||
      spec.rgba.size() != static_cast<size_t>(spec.width) * static_cast<size_t>(spec.height) * 4)
    return make_error("the status-bar icon's image is not " + std::to_string(spec.width) + " by " +
                      std::to_string(spec.height) + " RGBA pixels");
  {
    std::lock_guard lock(mutex_);
    tray_handler_ = std::move(handler);
  }
  return on_main([&] { return backend_->create_tray(spec); });
}

void App::on_tray_event(const TrayEvent& event) {
  std::function<void(const TrayEvent&)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = tray_handler_;
  }
  if (handler) handler(event);
}

void App::on_reopen() {
  RunEvent event{RunEvent::Kind::Reopen, std::nullopt};
  dispatch_run_event(event);
}

// --- paths ----------------------------------------------------------------------------------

std::optional<std::filesystem::path> App::app_data_dir() const {
  auto base = application_support_dir();
  if (!base) return std::nullopt;
  return *base / config_.identifier;
}

std::optional<std::filesystem::path> App::app_log_dir() const {
  auto base = logs_dir();
  if (!base) return std::nullopt;
  return *base / config_.identifier;
}

Result<std::filesystem::path> App::resource_dir() const {
  std::filesystem::path dir = config_.resource_dir;
  if (dir.empty()) {
    auto exe = LoginItem::executable_path();
    if (!exe) return make_error("the executable's path cannot be read");
    dir = std::filesystem::path(*exe).parent_path();
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec))
    return make_error("no resource folder at " + dir.string());
  return dir;
}

// --- dialogs --------------------------------------------------------------------------------

void App::message_dialog(const MessageDialogSpec& spec, std::function<void(bool)> done) {
  auto show = [this, spec, done = std::move(done)]() mutable {
    backend_->message_dialog(spec, std::move(done));
  };
  if (!running_.load() || backend_->on_main_thread())
    show();
  else
    backend_->post(std::move(show));
}

void App::remember_picked(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  for (const auto& p : paths) {
    std::filesystem::path path(p);
    if (path.is_absolute()) picked_.insert(path.lexically_normal());
  }
}

bool App::was_picked(const std::filesystem::path& path) const {
  if (!path.is_absolute()) return false;
  std::lock_guard lock(mutex_);
  return picked_.count(path.lexically_normal()) > 0;
}

void App::file_dialog(const FileDialogSpec& spec,
                      std::function<void(std::vector<std::string>)> done) {
  auto show = [this, spec, done = std::move(done)]() mutable {
    backend_->file_dialog(spec, [this, done = std::move(done)](std::vector<std::string> paths) {
      remember_picked(paths);
      if (done) done(std::move(paths));
    });
  };
  if (!running_.load() || backend_->on_main_thread())
    show();
  else
    backend_->post(std::move(show));
}

std::vector<std::string> App::file_dialog_blocking(const FileDialogSpec& spec) {
  if (!running_.load() || backend_->on_main_thread()) return {};
  auto promise = std::make_shared<std::promise<std::vector<std::string>>>();
  auto future = promise->get_future();
  file_dialog(spec,
              [promise](std::vector<std::string> paths) { promise->set_value(std::move(paths)); });
  while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    if (!running_.load()) return {};
  return future.get();
}

// --- opener, login item, single instance ----------------------------------------------------

Status App::open_url(std::string_view url) {
  return on_main([&] { return backend_->open_url(url); });
}

bool App::url_in_opener_scope(std::string_view url) {
  for (const auto& scope : app_config::global_scopes()) {
    if (scope.plugin != "opener") continue;
    auto matches = [&](std::span<const std::string_view> patterns) {
      return std::any_of(patterns.begin(), patterns.end(), [&](std::string_view pattern) {
        return app_config::glob_matches(pattern, url);
      });
    };
    return !matches(scope.url_deny) && matches(scope.url_allow);
  }
  return false;
}

LoginItem& App::login_item() {
  std::lock_guard lock(mutex_);
  if (!login_item_)
    login_item_ = std::make_unique<LoginItem>(config_.product_name, config_.login_item_args);
  return *login_item_;
}

Result<bool> App::ensure_single_instance(
    std::function<void(App&, std::vector<std::string>, std::string)> on_second_launch,
    std::vector<std::string> args) {
  auto failed = [this](std::string error) -> Result<bool> {
    std::lock_guard lock(mutex_);
    single_instance_failure_ = error;
    return make_error(std::move(error));
  };
  std::filesystem::path socket = config_.single_instance_socket;
  if (socket.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime && runtime[0] == '/' && std::filesystem::is_directory(runtime, ec))
      socket = std::filesystem::path(runtime) / (config_.identifier + ".instance");
    else if (auto data = app_data_dir())
      socket = *data / "instance.sock";
    else
      return failed("single instance: no folder for the instance socket");
  }
  auto handler = std::make_shared<decltype(on_second_launch)>(std::move(on_second_launch));
  auto acquired = SingleInstance::acquire(
      socket, args, [this, handler](std::vector<std::string> a, std::string cwd) {
        post([this, handler, a = std::move(a), cwd = std::move(cwd)]() mutable {
          if (*handler) (*handler)(*this, std::move(a), std::move(cwd));
        });
      });
  if (!acquired) return failed(acquired.error());
  {
    std::lock_guard lock(mutex_);
    single_instance_failure_.clear();
  }
  if (!*acquired) return false;
  single_instance_ = std::move(*acquired);
  return true;
}

std::string App::single_instance_failure() const {
  std::lock_guard lock(mutex_);
  return single_instance_failure_;
}

}  // namespace zorv::platform::shell
