// Window operations the commands and background services ask of the main window: reveal and hide,
// and the blocking-warning modes (attention, full-screen shell with one plain window per other
// display, leave, show without taking focus, clamped resize).
//
// Every operation may be called from any thread; window work is posted to the main thread.
#pragma once

#include <string_view>

#include "support/result.h"

namespace zorv::platform::shell {
class App;
}

namespace zorv::commands::browser_ext {

using platform::shell::App;

// Regular activation policy, application activated, "main" unminimised, shown and focused.
void reveal_app(App& app);
// Command "activate_app": reveals the calling window's application.
void activate_app(App& app, std::string_view window_label);
// Command "hide_main_window": posts the hide and returns at once.
void hide_main_window(App& app, std::string_view window_label);

void set_blocking_warning_attention(App& app, bool on);
void enter_blocking_warning_compact_window(App& app);
void leave_blocking_warning_compact_window(App& app);
void show_blocking_warning_shell_without_stealing_focus(App& app);
void close_aux_blocking_warning_windows(App& app);
void set_macos_traffic_lights_visible(App& app, bool visible);
// Command "resize_blocking_warning_inner_size": only the main window is resized, within fixed bounds.
Status resize_blocking_warning_inner_size(App& app, std::string_view window_label, double width,
                                          double height);

}  // namespace zorv::commands::browser_ext
