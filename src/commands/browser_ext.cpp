#include "commands/browser_ext.h"

#include "platform/shell/shell.h"

namespace zorv::commands::browser_ext {

void reveal_app(App&) {}
void activate_app(App&, std::string_view) {}
void hide_main_window(App&, std::string_view) {}
void set_blocking_warning_attention(App&, bool) {}
void enter_blocking_warning_compact_window(App&) {}
void leave_blocking_warning_compact_window(App&) {}
void show_blocking_warning_shell_without_stealing_focus(App&) {}
void close_aux_blocking_warning_windows(App&) {}
void set_macos_traffic_lights_visible(App&, bool) {}
Status resize_blocking_warning_inner_size(App&, std::string_view, double, double) {
  return ok_status();
}

}  // namespace zorv::commands::browser_ext
