// The main window as a panel: its native window takes the class "MainPanel" (a panel that can take
// keys and never hides when the application is deactivated), and a `MainPanel` object, kept by the
// panel facility under the window's label, offers the panel operations. The class and properties
// live in the native window's state (shell NativeWindowProps); the backend maps what it can.
//
// Main thread only, like the native window it wraps.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell/shell.h"
#include "support/result.h"

namespace zorv::platform::panel {

using shell::App;
using shell::NativeWindowProps;
using shell::WindowDelegate;

inline constexpr std::string_view kPanelClass = "MainPanel";
inline constexpr std::string_view kWindowClass = "NSWindow";
// Width-sizable plus height-sizable: the web view follows the panel's size.
inline constexpr std::uint64_t kAutoresizeWidthHeight = 2 | 16;

class MainPanel {
 public:
  // Converts the window; the panel facility (to_panel) keeps the answer.
  static Result<std::shared_ptr<MainPanel>> from_window(App& app, std::string_view label);

  void apply_instance_property();

  void show();
  void hide();
  // Undoes the conversion when the facility still keeps this panel; answers the label of the
  // window looked up again, or nothing.
  std::optional<std::string> to_window();
  // The native window's current state.
  Result<NativeWindowProps> as_panel() const;
  const std::string& label() const { return label_; }
  MainPanel* as_any() { return this; }
  void set_event_handler(std::shared_ptr<WindowDelegate> handler);
  bool is_visible() const;
  bool is_floating_panel() const;
  bool becomes_key_only_if_needed() const;
  bool can_become_key_window() const;
  bool can_become_main_window() const;
  bool hides_on_deactivate() const;
  void make_key_window();
  void make_main_window();
  void resign_key_window();
  void make_key_and_order_front();
  void order_front_regardless();
  void show_and_make_key();
  void set_level(std::int64_t level);
  void set_floating_panel(bool value);
  void set_becomes_key_only_if_needed(bool value);
  void set_hides_on_deactivate(bool value);
  void set_works_when_modal(bool value);
  void set_alpha_value(double value);
  void set_released_when_closed(bool value);
  void set_content_size(double width, double height);
  void set_has_shadow(bool value);
  void set_opaque(bool value);
  void set_accepts_mouse_moved_events(bool value);
  void set_ignores_mouse_events(bool value);
  void set_movable_by_window_background(bool value);
  void set_collection_behavior(std::uint64_t behavior);
  // The content view is the web view's window; its label stands for it.
  const std::string& content_view() const { return label_; }
  void resign_main_window();
  void set_style_mask(std::uint64_t mask);
  bool make_first_responder(std::optional<std::string> view);
  void set_corner_radius(double radius);
  void set_transparent(bool transparent);

 private:
  MainPanel(App& app, std::string label, std::string former_class)
      : app_(&app), label_(std::move(label)), former_class_(std::move(former_class)) {}
  void change(const std::function<void(NativeWindowProps&)>& f);
  NativeWindowProps props() const;

  App* app_;
  std::string label_;
  std::string former_class_;
  std::shared_ptr<WindowDelegate> remembered_delegate_;
  bool delegate_remembered_ = false;
  std::shared_ptr<WindowDelegate> event_handler_;
  bool in_handler_change_ = false;  // catches re-entrant use on the main thread
};

// The panel facility: panels by label, for the life of the application (managed state).
class PanelManager {
 public:
  void insert(const std::string& label, std::shared_ptr<MainPanel> panel);
  std::shared_ptr<MainPanel> get(std::string_view label) const;
  std::shared_ptr<MainPanel> remove(std::string_view label);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<MainPanel>, std::less<>> panels_;
};

// Registers the facility with the application; the other calls do it on first use.
PanelManager& panel_manager(App& app);
// Converts the window and keeps the panel under its label.
Result<std::shared_ptr<MainPanel>> to_panel(App& app, std::string_view label);
Result<std::shared_ptr<MainPanel>> get_webview_panel(App& app, std::string_view label);

// How often the class was registered in this process (once, at the first conversion).
int panel_class_registrations();

// The window system delivering a mouse event ("mouseMoved:" and the like) to the native window:
// a panel forwards it to its delegate when that delegate handles it; a plain window keeps it.
void deliver_mouse_event(App& app, std::string_view label, std::string_view selector,
                         const shell::Json& event);

}  // namespace zorv::platform::panel
