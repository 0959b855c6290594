// Window operations the commands and background services ask of the main window: reveal and hide,
// and the blocking-warning modes (attention, full-screen shell with one plain window per other
// display, leave, show without taking focus, clamped resize).
//
// Every operation may be called from any thread; window work is posted to the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/types.h"
#include "support/result.h"

namespace zorv::platform::shell {
class App;
}

namespace zorv::commands::browser_ext {

// The log target of every source of this module.
inline constexpr std::string_view kLogTarget = "zorv_block_lib::commands::browser_ext";
inline constexpr std::string_view kMainLabel = "main";

using platform::shell::App;

// Regular activation policy, application activated, "main" unminimised, shown and focused.
void reveal_app(App& app);
// Command "activate_app": reveals the calling window's application.
void activate_app(App& app, std::string_view window_label);
// Command "hide_main_window": posts the hide and returns at once.
void hide_main_window(App& app, std::string_view window_label);
// Brings another application's windows forward, best effort; pid 0 does nothing. Runs on the
// calling thread.
void activate_external_process_by_pid(std::uint32_t pid);

// The class the warning layout of the page styles itself by, on the html element and the body.
inline constexpr std::string_view kWarningPageClass = "app-blocking-warning-window-mode";
// Followed by the display's index in the list of displays, counted from 0.
inline constexpr std::string_view kAuxLabelPrefix = "blocking-warning-aux-";
inline constexpr platform::shell::Size kResizeMin{480, 200};
inline constexpr platform::shell::Size kResizeMax{960, 1280};
// The panel's style mask, level and collection behaviour while the warning holds the screen: above
// the floating level, on every Space, out of window cycling, beside full-screen applications.
inline constexpr std::uint64_t kAttentionStyleMask = 0x808F;
inline constexpr std::uint64_t kNormalStyleMask = 0x800F;
inline constexpr std::int64_t kAttentionLevel = 4;
inline constexpr std::uint64_t kAttentionCollectionBehavior = 0x151;

// The main window's geometry before the warning: inner size in logical points, outer position in
// physical pixels.
struct SavedGeometry {
  double width = 0;
  double height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

void set_blocking_warning_attention(App& app, bool on);
// The main-thread half of set_blocking_warning_attention: the panel's style, level, collection
// behaviour and buttons.
void apply_macos_blocking_warning_panel_mode(App& app, bool on);
void enter_blocking_warning_compact_window(App& app);
void leave_blocking_warning_compact_window(App& app);
// The first warning layer opens: attention on, then the full-screen shell.
void enter_blocking_warning_mode(App& app);
// The last one closes: the shell left, then attention off.
void leave_blocking_warning_mode(App& app);
void show_blocking_warning_shell_without_stealing_focus(App& app);
void close_aux_blocking_warning_windows(App& app);
void set_macos_traffic_lights_visible(App& app, bool visible);
// Command "resize_blocking_warning_inner_size": only the main window is resized, within fixed
// bounds.
Status resize_blocking_warning_inner_size(App& app, std::string_view window_label, double width,
                                          double height);

// What the other displays' windows show, and the script that writes it into their blank page.
std::string_view aux_card_page();
std::string aux_card_script();
std::optional<SavedGeometry> blocking_warning_saved_geometry();
// The labels of the open auxiliary windows, in creation order.
std::vector<std::string> blocking_warning_aux_windows();

}  // namespace zorv::commands::browser_ext
