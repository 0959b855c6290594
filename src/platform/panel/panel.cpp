#include "platform/panel/panel.h"

#include <array>
#include <atomic>

#include "support/log.h"
#include "support/text.h"

namespace zorv::platform::panel {
namespace {

std::atomic<int> g_registrations{0};
std::once_flag g_register_once;

// The class is defined once per process, at the first conversion; later ones reuse it.
void register_panel_class() {
  std::call_once(g_register_once, [] { ++g_registrations; });
}

constexpr std::array<std::string_view, 4> kForwardedEvents = {
    "mouseEntered:", "mouseExited:", "mouseMoved:", "cursorUpdate:"};

bool is_panel(const NativeWindowProps& props) {
  return props.class_name == kPanelClass;
}

}  // namespace

int panel_class_registrations() {
  return g_registrations.load();
}

// --- conversion
// ------------------------------------------------------------------------------------

Result<std::shared_ptr<MainPanel>> MainPanel::from_window(App& app, std::string_view label) {
  auto props = app.native_window(label);
  if (!props) return make_error("Failed to get NSWindow: " + text::debug_quote(props.error()));
  std::string former = props->class_name;
  register_panel_class();
  auto changed = app.update_native_window(label, [](NativeWindowProps& p) {
    p.class_name = kPanelClass;
    p.subview_autoresizing_mask = kAutoresizeWidthHeight;
  });
  if (!changed) return make_error("Failed to retain panel");
  std::shared_ptr<MainPanel> panel(new MainPanel(app, std::string(label), std::move(former)));
  panel->apply_instance_property();
  return panel;
}

void MainPanel::apply_instance_property() {
  change([](NativeWindowProps& p) {
    p.becomes_key_only_if_needed = false;
    p.hides_on_deactivate = false;
    p.works_when_modal = true;
    p.floating_panel = false;
  });
}

std::optional<std::string> MainPanel::to_window() {
  if (!panel_manager(*app_).remove(label_)) return std::nullopt;
  bool restore = delegate_remembered_;
  auto delegate = remembered_delegate_;
  if (restore) event_handler_.reset();
  std::string former = former_class_.empty() ? std::string(kWindowClass) : former_class_;
  change([&](NativeWindowProps& p) {
    if (restore) p.delegate = delegate;
    p.released_when_closed = true;
    p.class_name = former;
  });
  if (!app_->window_exists(label_)) return std::nullopt;
  return label_;
}

// --- state
// -----------------------------------------------------------------------------------------

void MainPanel::change(const std::function<void(NativeWindowProps&)>& f) {
  log::debug_if_failed(shell::kLogTarget, "panel: native window",
                       app_->update_native_window(label_, f));
}

NativeWindowProps MainPanel::props() const {
  auto p = app_->native_window(label_);
  return p ? *p : NativeWindowProps{};
}

Result<NativeWindowProps> MainPanel::as_panel() const {
  return app_->native_window(label_);
}

void MainPanel::set_event_handler(std::shared_ptr<WindowDelegate> handler) {
  if (in_handler_change_) return;
  in_handler_change_ = true;
  if (handler) {
    if (!event_handler_ && !delegate_remembered_) {
      remembered_delegate_ = props().delegate;
      delegate_remembered_ = true;
    }
    event_handler_ = handler;
    change([&](NativeWindowProps& p) { p.delegate = handler; });
  } else if (delegate_remembered_) {
    event_handler_.reset();
    change([&](NativeWindowProps& p) { p.delegate = remembered_delegate_; });
  }
  in_handler_change_ = false;
}

// The class answers these itself; a window turned back into a plain one answers its properties.
bool MainPanel::is_floating_panel() const {
  auto p = props();
  return is_panel(p) ? false : p.floating_panel;
}
bool MainPanel::becomes_key_only_if_needed() const {
  auto p = props();
  return is_panel(p) ? false : p.becomes_key_only_if_needed;
}
bool MainPanel::can_become_key_window() const {
  return true;
}
bool MainPanel::can_become_main_window() const {
  return true;
}
bool MainPanel::hides_on_deactivate() const {
  auto p = props();
  return is_panel(p) ? false : p.hides_on_deactivate;
}

bool MainPanel::is_visible() const {
  auto visible = app_->is_visible(label_);
  return visible && *visible;
}

// --- ordering and focus
// ------------------------------------------------------------------------------

void MainPanel::show() {
  order_front_regardless();
}
void MainPanel::hide() {
  log::debug_if_failed(shell::kLogTarget, "panel: hide", app_->hide(label_));
}
void MainPanel::order_front_regardless() {
  log::debug_if_failed(shell::kLogTarget, "panel: show_inactive", app_->show_inactive(label_));
}
void MainPanel::make_key_window() {
  log::debug_if_failed(shell::kLogTarget, "panel: set_focus", app_->set_focus(label_));
}
void MainPanel::make_main_window() {
  make_key_window();
}
// Giving up the focus has no request of its own here; the next window to take it ends it.
void MainPanel::resign_key_window() {}
void MainPanel::resign_main_window() {}
void MainPanel::make_key_and_order_front() {
  log::debug_if_failed(shell::kLogTarget, "panel: show", app_->show(label_));
  make_key_window();
}
void MainPanel::show_and_make_key() {
  // Only a window that is gone refuses, and the two requests after it then fail on their own.
  make_first_responder(content_view());
  order_front_regardless();
  make_key_window();
}
bool MainPanel::make_first_responder(std::optional<std::string>) {
  return app_->window_exists(label_);
}

// --- properties
// ----------------------------------------------------------------------------------------

void MainPanel::set_level(std::int64_t level) {
  change([&](NativeWindowProps& p) { p.level = level; });
}
void MainPanel::set_floating_panel(bool value) {
  change([&](NativeWindowProps& p) { p.floating_panel = value; });
}
void MainPanel::set_becomes_key_only_if_needed(bool value) {
  change([&](NativeWindowProps& p) { p.becomes_key_only_if_needed = value; });
}
void MainPanel::set_hides_on_deactivate(bool value) {
  change([&](NativeWindowProps& p) { p.hides_on_deactivate = value; });
}
void MainPanel::set_works_when_modal(bool value) {
  change([&](NativeWindowProps& p) { p.works_when_modal = value; });
}
void MainPanel::set_alpha_value(double value) {
  change([&](NativeWindowProps& p) { p.alpha = value; });
}
void MainPanel::set_released_when_closed(bool value) {
  change([&](NativeWindowProps& p) { p.released_when_closed = value; });
}
void MainPanel::set_content_size(double width, double height) {
  log::debug_if_failed(shell::kLogTarget, "panel: set_inner_size",
                       app_->set_inner_size(label_, {width, height}));
}
void MainPanel::set_has_shadow(bool value) {
  change([&](NativeWindowProps& p) { p.has_shadow = value; });
}
void MainPanel::set_opaque(bool value) {
  change([&](NativeWindowProps& p) { p.opaque = value; });
}
void MainPanel::set_accepts_mouse_moved_events(bool value) {
  change([&](NativeWindowProps& p) { p.accepts_mouse_moved_events = value; });
}
void MainPanel::set_ignores_mouse_events(bool value) {
  change([&](NativeWindowProps& p) { p.ignores_mouse_events = value; });
}
void MainPanel::set_movable_by_window_background(bool value) {
  change([&](NativeWindowProps& p) { p.movable_by_window_background = value; });
}
void MainPanel::set_collection_behavior(std::uint64_t behavior) {
  change([&](NativeWindowProps& p) { p.collection_behavior = behavior; });
}
void MainPanel::set_style_mask(std::uint64_t mask) {
  change([&](NativeWindowProps& p) { p.style_mask = mask; });
}
void MainPanel::set_corner_radius(double radius) {
  change([&](NativeWindowProps& p) {
    p.content_layer = true;
    p.corner_radius = radius;
  });
}
void MainPanel::set_transparent(bool transparent) {
  change([&](NativeWindowProps& p) {
    p.background = transparent ? shell::Rgba{0, 0, 0, 0} : std::optional<shell::Rgba>();
    p.opaque = !transparent;
  });
}

// --- the facility
// --------------------------------------------------------------------------------------

void PanelManager::insert(const std::string& label, std::shared_ptr<MainPanel> panel) {
  std::lock_guard lock(mutex_);
  panels_[label] = std::move(panel);
}

std::shared_ptr<MainPanel> PanelManager::get(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = panels_.find(label);
  return it == panels_.end() ? nullptr : it->second;
}

std::shared_ptr<MainPanel> PanelManager::remove(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = panels_.find(label);
  if (it == panels_.end()) return nullptr;
  auto panel = std::move(it->second);
  panels_.erase(it);
  return panel;
}

PanelManager& panel_manager(App& app) {
  if (auto manager = app.state<PanelManager>()) return *manager;
  app.manage_new<PanelManager>();
  return *app.state<PanelManager>();
}

Result<std::shared_ptr<MainPanel>> to_panel(App& app, std::string_view label) {
  auto panel = MainPanel::from_window(app, label);
  if (!panel) return panel;
  panel_manager(app).insert(std::string(label), *panel);
  return panel;
}

Result<std::shared_ptr<MainPanel>> get_webview_panel(App& app, std::string_view label) {
  if (auto panel = panel_manager(app).get(label)) return panel;
  return make_error("Panel not found: " + std::string(label));
}

void deliver_mouse_event(App& app, std::string_view label, std::string_view selector,
                         const shell::Json& event) {
  auto props = app.native_window(label);
  if (!props || !is_panel(*props)) return;
  bool forwarded = false;
  for (auto name : kForwardedEvents) forwarded = forwarded || name == selector;
  if (!forwarded || !props->delegate) return;
  // A copy of the delegate: it may replace itself while it handles the event.
  auto delegate = props->delegate;
  if (delegate->responds_to(selector)) delegate->perform(selector, event);
}

}  // namespace zorv::platform::panel
