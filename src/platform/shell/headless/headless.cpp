#include "platform/shell/headless/headless.h"

#include <algorithm>
#include <cmath>

namespace zorv::platform::shell {
namespace {

Error no_window(std::string_view label) {
  return make_error("no window labelled " + std::string(label));
}

}  // namespace

HeadlessBackend::HeadlessBackend() = default;
HeadlessBackend::~HeadlessBackend() = default;

int HeadlessBackend::run() {
  main_thread_ = std::this_thread::get_id();
  {
    std::lock_guard lock(queue_mutex_);
    quit_ = false;
  }
  running_ = true;
  if (host_) host_->on_loop_ready();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(queue_mutex_);
      queue_cv_.wait(lock, [&] { return quit_ || !queue_.empty(); });
      if (quit_) break;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
  running_ = false;
  std::lock_guard lock(queue_mutex_);
  queue_.clear();
  return exit_code_;
}

void HeadlessBackend::quit_loop(int code) {
  std::lock_guard lock(queue_mutex_);
  quit_ = true;
  exit_code_ = code;
  queue_cv_.notify_all();
}

void HeadlessBackend::post(std::function<void()> task) {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back(std::move(task));
  queue_cv_.notify_all();
}

bool HeadlessBackend::on_main_thread() const {
  return std::this_thread::get_id() == main_thread_;
}

HeadlessBackend::WindowRecord* HeadlessBackend::find(std::string_view label) {
  for (auto& [l, record] : windows_)
    if (l == label) return &record;
  return nullptr;
}

const HeadlessBackend::WindowRecord* HeadlessBackend::find(std::string_view label) const {
  for (const auto& [l, record] : windows_)
    if (l == label) return &record;
  return nullptr;
}

void HeadlessBackend::notify(WindowEvent::Kind kind, std::string label) {
  if (!host_) return;
  WindowEvent event{kind, std::move(label)};
  host_->on_window_event(event);
}

Status HeadlessBackend::create_window(const WindowParams& params) {
  if (params.label.empty()) return make_error("a window needs a label");
  std::lock_guard lock(mutex_);
  if (find(params.label))
    return make_error("a window labelled " + params.label + " already exists");
  WindowRecord record;
  record.params = params;
  record.title = params.title;
  record.inner_size = params.inner_size;
  record.min_inner_size = params.min_inner_size;
  record.background = params.background;
  record.zoom = params.zoom.value_or(1.0);
  record.visible = params.visible;
  record.always_on_top = params.always_on_top;
  record.all_workspaces = params.visible_on_all_workspaces;
  record.skip_taskbar = policy_ == ActivationPolicy::Accessory;
  // A position given at creation counts in logical points of the primary display, as a builder
  // that does not yet know its display would place it.
  const Monitor* main_display = primary();
  double scale = main_display ? main_display->scale_factor : 1;
  if (params.position) {
    record.position = {static_cast<std::int32_t>(std::lround(params.position->x * scale)),
                       static_cast<std::int32_t>(std::lround(params.position->y * scale))};
  } else if (params.centred && main_display) {
    record.position = {main_display->position.x +
                           static_cast<std::int32_t>(
                               (main_display->size.width - params.inner_size.width * scale) / 2),
                       main_display->position.y +
                           static_cast<std::int32_t>(
                               (main_display->size.height - params.inner_size.height * scale) / 2)};
  }
  if (params.overlay_title_bar) record.native.style_mask |= native::kStyleFullSizeContentView;
  if (fail_native_) record.native.class_name.clear();
  windows_.emplace_back(params.label, std::move(record));
  return ok_status();
}

std::vector<std::string> HeadlessBackend::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [l, record] : windows_) labels.push_back(l);
  return labels;
}

Status HeadlessBackend::window_op(std::string_view label, WindowOp op) {
  std::vector<std::pair<WindowEvent::Kind, std::string>> events;
  {
    std::lock_guard lock(mutex_);
    WindowRecord* w = find(label);
    if (!w) return no_window(label);
    switch (op) {
      case WindowOp::Show:
        w->visible = true;
        break;
      case WindowOp::Hide:
        w->visible = false;
        if (w->focused) {
          w->focused = false;
          events.emplace_back(WindowEvent::Kind::Blurred, std::string(label));
        }
        break;
      case WindowOp::Focus:
        if (!w->focused) {
          for (auto& [l, other] : windows_)
            if (other.focused) {
              other.focused = false;
              events.emplace_back(WindowEvent::Kind::Blurred, l);
            }
          w->focused = true;
          events.emplace_back(WindowEvent::Kind::Focused, std::string(label));
        }
        break;
      case WindowOp::Minimise:
        if (!w->minimised) events.emplace_back(WindowEvent::Kind::Minimised, std::string(label));
        w->minimised = true;
        break;
      case WindowOp::Unminimise:
        if (w->minimised) events.emplace_back(WindowEvent::Kind::Restored, std::string(label));
        w->minimised = false;
        break;
      case WindowOp::ToggleMaximise:
        w->maximised = !w->maximised;
        events.emplace_back(WindowEvent::Kind::Resized, std::string(label));
        break;
      case WindowOp::ShowInactive:
        w->visible = true;
        ++w->inactive_shows;
        break;
      case WindowOp::Centre:
        if (const Monitor* m = monitor_at(w->position) ? monitor_at(w->position) : primary()) {
          double scale = m->scale_factor;
          w->position = {m->position.x + static_cast<std::int32_t>(
                                             (m->size.width - w->inner_size.width * scale) / 2),
                         m->position.y + static_cast<std::int32_t>(
                                             (m->size.height - w->inner_size.height * scale) / 2)};
          events.emplace_back(WindowEvent::Kind::Moved, std::string(label));
        }
        break;
      case WindowOp::StartDragging:
        break;
      case WindowOp::Destroy:
        windows_.erase(std::find_if(windows_.begin(), windows_.end(),
                                    [&](const auto& e) { return e.first == label; }));
        events.emplace_back(WindowEvent::Kind::Destroyed, std::string(label));
        break;
    }
  }
  // Outside the lock: handlers call back into the backend.
  for (auto& [kind, l] : events) {
    if (kind == WindowEvent::Kind::Destroyed)
      notify(kind, l);
    else
      post([this, kind = kind, l = l] {
        if (window(l)) notify(kind, l);
      });
  }
  return ok_status();
}

Result<bool> HeadlessBackend::window_query(std::string_view label, WindowQuery query) const {
  std::lock_guard lock(mutex_);
  const WindowRecord* w = find(label);
  if (!w) return no_window(label);
  switch (query) {
    case WindowQuery::Visible:
      return w->visible;
    case WindowQuery::Minimised:
      return w->minimised;
    case WindowQuery::Focused:
      return w->focused;
  }
  return false;
}

#define ZORV_SET(field, value)     \
  std::lock_guard lock(mutex_);    \
  WindowRecord* w = find(label);   \
  if (!w) return no_window(label); \
  w->field = value;                \
  return ok_status()

Status HeadlessBackend::set_title(std::string_view label, std::string_view title) {
  ZORV_SET(title, std::string(title));
}
Status HeadlessBackend::set_inner_size(std::string_view label, Size size) {
  ZORV_SET(inner_size, size);
}
Status HeadlessBackend::set_min_inner_size(std::string_view label, std::optional<Size> size) {
  ZORV_SET(min_inner_size, size);
}
Status HeadlessBackend::set_background(std::string_view label, Rgba colour) {
  ZORV_SET(background, colour);
}
Status HeadlessBackend::set_zoom(std::string_view label, double factor) {
  ZORV_SET(zoom, factor);
}
Status HeadlessBackend::set_always_on_top(std::string_view label, bool on) {
  ZORV_SET(always_on_top, on);
}
Status HeadlessBackend::set_visible_on_all_workspaces(std::string_view label, bool on) {
  ZORV_SET(all_workspaces, on);
}

Status HeadlessBackend::set_max_inner_size(std::string_view label, std::optional<Size> size) {
  ZORV_SET(max_inner_size, size);
}
Status HeadlessBackend::set_position(std::string_view label, PhysicalPosition position) {
  ZORV_SET(position, position);
}

#undef ZORV_SET

const Monitor* HeadlessBackend::monitor_at(PhysicalPosition p) const {
  for (const auto& m : monitors_)
    if (p.x >= m.position.x && p.y >= m.position.y &&
        p.x < m.position.x + static_cast<std::int64_t>(m.size.width) &&
        p.y < m.position.y + static_cast<std::int64_t>(m.size.height))
      return &m;
  return nullptr;
}

const Monitor* HeadlessBackend::primary() const {
  return primary_ < monitors_.size() ? &monitors_[primary_] : nullptr;
}

double HeadlessBackend::scale_of(const WindowRecord& w) const {
  if (const Monitor* m = monitor_at(w.position)) return m->scale_factor;
  if (const Monitor* m = primary()) return m->scale_factor;
  return 1;
}

Result<double> HeadlessBackend::scale_factor(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const WindowRecord* w = find(label);
  if (!w) return no_window(label);
  return scale_of(*w);
}

Result<PhysicalSize> HeadlessBackend::inner_size(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const WindowRecord* w = find(label);
  if (!w) return no_window(label);
  if (fail_geometry_) return make_error("the window's size cannot be read");
  double scale = scale_of(*w);
  return PhysicalSize{static_cast<std::uint32_t>(std::lround(w->inner_size.width * scale)),
                      static_cast<std::uint32_t>(std::lround(w->inner_size.height * scale))};
}

Result<PhysicalPosition> HeadlessBackend::outer_position(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const WindowRecord* w = find(label);
  if (!w) return no_window(label);
  if (fail_geometry_) return make_error("the window's position cannot be read");
  return w->position;
}

Status HeadlessBackend::evaluate_script(std::string_view label, std::string_view script) {
  std::lock_guard lock(mutex_);
  WindowRecord* w = find(label);
  if (!w) return no_window(label);
  w->scripts.emplace_back(script);
  return ok_status();
}

Result<NativeWindowProps> HeadlessBackend::native_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const WindowRecord* w = find(label);
  if (!w) return no_window(label);
  if (w->native.class_name.empty()) return make_error("the window has no native side");
  return w->native;
}

Status HeadlessBackend::set_native_window(std::string_view label, const NativeWindowProps& props) {
  std::lock_guard lock(mutex_);
  WindowRecord* w = find(label);
  if (!w) return no_window(label);
  if (w->native.class_name.empty()) return make_error("the window has no native side");
  w->native = props;
  return ok_status();
}

Result<std::vector<Monitor>> HeadlessBackend::monitors() const {
  std::lock_guard lock(mutex_);
  if (fail_monitors_) return make_error("the displays cannot be listed");
  return monitors_;
}

Result<std::optional<Monitor>> HeadlessBackend::current_monitor(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const WindowRecord* w = find(label);
  if (!w) return no_window(label);
  if (fail_monitors_) return make_error("the window's display cannot be read");
  if (const Monitor* m = monitor_at(w->position)) return std::optional<Monitor>(*m);
  return std::optional<Monitor>();
}

Result<std::optional<Monitor>> HeadlessBackend::primary_monitor() const {
  std::lock_guard lock(mutex_);
  if (fail_monitors_) return make_error("the primary display cannot be read");
  if (const Monitor* m = primary()) return std::optional<Monitor>(*m);
  return std::optional<Monitor>();
}

void HeadlessBackend::deliver_event(std::string_view label, std::string_view name,
                                    const Json& payload) {
  std::lock_guard lock(mutex_);
  if (!find(label)) return;
  events_[std::string(label)].push_back(
      Delivered{std::string(name), payload, event_script(name, payload)});
  events_cv_.notify_all();
}

void HeadlessBackend::set_activation_policy(ActivationPolicy policy) {
  std::lock_guard lock(mutex_);
  policy_ = policy;
  for (auto& [l, w] : windows_) w.skip_taskbar = policy == ActivationPolicy::Accessory;
}

void HeadlessBackend::activate_application() {
  std::lock_guard lock(mutex_);
  ++activations_;
}

void HeadlessBackend::hide_application() {
  std::lock_guard lock(mutex_);
  ++application_hides_;
  for (auto& [l, w] : windows_) w.visible = false;
}

void HeadlessBackend::set_theme(Theme theme) {
  std::lock_guard lock(mutex_);
  theme_ = theme;
}

Status HeadlessBackend::set_app_menu(std::shared_ptr<Menu> menu) {
  std::lock_guard lock(mutex_);
  menu_ = std::move(menu);
  ++menu_renders_;
  return ok_status();
}

Status HeadlessBackend::create_tray(const TraySpec& spec) {
  std::lock_guard lock(mutex_);
  tray_ = spec;
  return ok_status();
}

void HeadlessBackend::message_dialog(const MessageDialogSpec& spec,
                                     std::function<void(bool)> done) {
  bool answer = false;
  {
    std::lock_guard lock(mutex_);
    message_dialogs_.push_back(spec);
    if (!message_answers_.empty()) {
      answer = message_answers_.front();
      message_answers_.pop_front();
    }
  }
  post([done = std::move(done), answer] {
    if (done) done(answer);
  });
}

void HeadlessBackend::file_dialog(const FileDialogSpec& spec,
                                  std::function<void(std::vector<std::string>)> done) {
  std::vector<std::string> answer;
  {
    std::lock_guard lock(mutex_);
    file_dialogs_.push_back(spec);
    if (!file_answers_.empty()) {
      answer = std::move(file_answers_.front());
      file_answers_.pop_front();
    }
  }
  post([done = std::move(done), answer = std::move(answer)]() mutable {
    if (done) done(std::move(answer));
  });
}

Status HeadlessBackend::open_url(std::string_view url) {
  std::lock_guard lock(mutex_);
  opened_urls_.emplace_back(url);
  return ok_status();
}

// --- control ---------------------------------------------------------------------------------

void HeadlessBackend::run_on_main(std::function<void()> task) {
  if (on_main_thread()) return task();
  // Should the loop end first, the caller takes the task back and runs it itself.
  struct Shared {
    std::atomic<bool> claimed{false};
    std::promise<void> done;
  };
  auto shared = std::make_shared<Shared>();
  auto future = shared->done.get_future();
  post([shared, &task] {
    if (shared->claimed.exchange(true)) return;
    task();
    shared->done.set_value();
  });
  while (future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (!running_.load() && !shared->claimed.exchange(true)) return task();
  }
}

void HeadlessBackend::stop(int code) {
  post([this, code] { quit_loop(code); });
}

std::future<CallResult> HeadlessBackend::invoke(std::string label, std::string command, Json args) {
  auto promise = std::make_shared<std::promise<CallResult>>();
  auto future = promise->get_future();
  post([this, promise, label = std::move(label), command = std::move(command),
        args = std::move(args)]() mutable {
    if (!window(label)) {
      promise->set_value(CallResult(make_error("no window labelled " + label)));
      return;
    }
    Reply reply([this, promise, label, command](CallResult result) {
      {
        std::lock_guard lock(mutex_);
        replies_.push_back(Replied{label, command, result});
      }
      promise->set_value(std::move(result));
    });
    host_->on_page_call(Call{std::move(command), std::move(args), label, std::move(reply)});
  });
  return future;
}

SchemeResponse HeadlessBackend::request(std::string path) {
  SchemeResponse response;
  run_on_main([&] { response = host_->on_scheme_request(path); });
  return response;
}

void HeadlessBackend::click_link(std::string label, std::string url) {
  post([this, label = std::move(label), url = std::move(url)] {
    host_->on_external_navigation(label, url);
  });
}

// A user's act on a window that a test closed meanwhile does nothing, so its answer is not looked
// at.
void HeadlessBackend::user_close(std::string label) {
  post([this, label = std::move(label)] {
    if (!window(label)) return;
    WindowEvent event{WindowEvent::Kind::CloseRequested, label};
    host_->on_window_event(event);
    if (!event.prevent_close) (void)window_op(label, WindowOp::Destroy);
  });
}

void HeadlessBackend::user_focus(std::string label) {
  post([this, label = std::move(label)] { (void)window_op(label, WindowOp::Focus); });
}

void HeadlessBackend::user_minimise(std::string label) {
  post([this, label = std::move(label)] { (void)window_op(label, WindowOp::Minimise); });
}

void HeadlessBackend::user_restore(std::string label) {
  post([this, label = std::move(label)] { (void)window_op(label, WindowOp::Unminimise); });
}

void HeadlessBackend::choose_menu_item(std::string id) {
  post([this, id = std::move(id)] { host_->on_menu_event(id); });
}

void HeadlessBackend::tray_event(TrayEvent event) {
  post([this, event] { host_->on_tray_event(event); });
}

void HeadlessBackend::request_termination() {
  post([this] { host_->on_termination_request(); });
}

void HeadlessBackend::reopen() {
  post([this] { host_->on_reopen(); });
}

void HeadlessBackend::set_monitors(std::vector<Monitor> monitors, size_t primary) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
  primary_ = primary;
}

void HeadlessBackend::fail_monitor_queries(bool fail) {
  std::lock_guard lock(mutex_);
  fail_monitors_ = fail;
}

void HeadlessBackend::fail_geometry_queries(bool fail) {
  std::lock_guard lock(mutex_);
  fail_geometry_ = fail;
}

void HeadlessBackend::fail_native_windows(bool fail) {
  std::lock_guard lock(mutex_);
  fail_native_ = fail;
}

void HeadlessBackend::user_move(std::string label, PhysicalPosition position) {
  post([this, label = std::move(label), position] {
    {
      std::lock_guard lock(mutex_);
      WindowRecord* w = find(label);
      if (!w) return;
      w->position = position;
    }
    notify(WindowEvent::Kind::Moved, label);
  });
}

void HeadlessBackend::answer_next_message_dialog(bool accepted) {
  std::lock_guard lock(mutex_);
  message_answers_.push_back(accepted);
}

void HeadlessBackend::answer_next_file_dialog(std::vector<std::string> paths) {
  std::lock_guard lock(mutex_);
  file_answers_.push_back(std::move(paths));
}

std::optional<HeadlessBackend::WindowRecord> HeadlessBackend::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  if (const WindowRecord* w = find(label)) return *w;
  return std::nullopt;
}

std::vector<HeadlessBackend::Delivered> HeadlessBackend::events(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = events_.find(label);
  return it == events_.end() ? std::vector<Delivered>{} : it->second;
}

bool HeadlessBackend::wait_for_events(std::string_view label, size_t count,
                                      std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return events_cv_.wait_for(lock, timeout, [&] {
    auto it = events_.find(label);
    return it != events_.end() && it->second.size() >= count;
  });
}

std::vector<HeadlessBackend::Replied> HeadlessBackend::replies() const {
  std::lock_guard lock(mutex_);
  return replies_;
}

std::vector<std::string> HeadlessBackend::opened_urls() const {
  std::lock_guard lock(mutex_);
  return opened_urls_;
}

std::vector<MessageDialogSpec> HeadlessBackend::message_dialogs() const {
  std::lock_guard lock(mutex_);
  return message_dialogs_;
}

std::vector<FileDialogSpec> HeadlessBackend::file_dialogs() const {
  std::lock_guard lock(mutex_);
  return file_dialogs_;
}

std::optional<TraySpec> HeadlessBackend::tray() const {
  std::lock_guard lock(mutex_);
  return tray_;
}

std::shared_ptr<Menu> HeadlessBackend::menu() const {
  std::lock_guard lock(mutex_);
  return menu_;
}

int HeadlessBackend::menu_renders() const {
  std::lock_guard lock(mutex_);
  return menu_renders_;
}

ActivationPolicy HeadlessBackend::activation_policy() const {
  std::lock_guard lock(mutex_);
  return policy_;
}

int HeadlessBackend::activations() const {
  std::lock_guard lock(mutex_);
  return activations_;
}

int HeadlessBackend::application_hides() const {
  std::lock_guard lock(mutex_);
  return application_hides_;
}

Theme HeadlessBackend::theme() const {
  std::lock_guard lock(mutex_);
  return theme_;
}

}  // namespace zorv::platform::shell
