// The blocking-warning window modes of the main window.
//
// Window changes go through the shell, which carries them out on the main thread in the order
// asked; the panel's own properties are set in a task posted to the main thread. A request that
// fails (its window gone, a size it cannot take) is logged at Debug and the steps go on. The two
// mutexes are held only to look at, save, take or swap their value, never while the shell answers.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "commands/browser_ext.h"
#include "platform/panel/panel.h"
#include "platform/shell/shell.h"
#include "support/json_writer.h"
#include "support/log.h"

namespace zorv::commands::browser_ext {

using platform::shell::LogicalPosition;
using platform::shell::Monitor;
using platform::shell::PhysicalPosition;
using platform::shell::Size;
using platform::shell::WindowParams;

namespace {

constexpr Size kFallbackShell{1440, 900};
constexpr Size kNormalMinimum{600, 500};

std::mutex g_geometry_mutex;
std::optional<SavedGeometry> BLOCKING_WARNING_SAVED_GEOM;  // guarded by g_geometry_mutex
std::mutex g_aux_mutex;
std::vector<std::string> BLOCKING_WARNING_AUX_WINDOWS;  // guarded by g_aux_mutex

// Text goes into a script as a JSON string, which is a JavaScript string literal.
std::string script_string(std::string_view text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

std::string page_class_script(bool add) {
  const std::string call =
      std::string(add ? "add(" : "remove(") + script_string(kWarningPageClass) + ")";
  return "try { document.documentElement.classList." + call + "; document.body.classList." + call +
         "; } catch (e) {}";
}

Size logical_size(const Monitor& m) {
  double scale = m.scale_factor > 0 ? m.scale_factor : 1;
  return {m.size.width / scale, m.size.height / scale};
}

void post_shell_size(App& app, Size size) {
  log::debug_if_failed(kLogTarget, "set_inner_size", app.set_inner_size(kMainLabel, size));
  log::debug_if_failed(kLogTarget, "set_min_inner_size", app.set_min_inner_size(kMainLabel, size));
  log::debug_if_failed(kLogTarget, "set_max_inner_size", app.set_max_inner_size(kMainLabel, size));
}

void open_aux_windows(App& app, const Monitor& chosen) {
  close_aux_blocking_warning_windows(app);
  if (!app.window_exists(kMainLabel)) return;
  auto displays = app.available_monitors();
  if (!displays) return;

  std::vector<std::string> opened;
  for (size_t i = 0; i < displays->size(); ++i) {
    const Monitor& display = (*displays)[i];
    if (display.position == chosen.position) continue;
    WindowParams params;
    params.label = std::string(kAuxLabelPrefix) + std::to_string(i);
    params.url = "about:blank";
    params.title = "";
    params.inner_size = logical_size(display);
    // The builder takes logical values; the physical origin is set right after the build.
    params.position = LogicalPosition{static_cast<double>(display.position.x),
                                      static_cast<double>(display.position.y)};
    params.resizable = false;
    params.always_on_top = true;
    params.visible_on_all_workspaces = true;
    params.initialization_scripts.push_back(aux_card_script());
    if (auto built = app.create_window(params); !built) {
      log::warn(kLogTarget, "blocking warning: aux display window failed: {}", built.error());
      continue;
    }
    log::debug_if_failed(kLogTarget, "set_position",
                         app.set_position(params.label, display.position));
    opened.push_back(params.label);
  }
  std::lock_guard lock(g_aux_mutex);
  BLOCKING_WARNING_AUX_WINDOWS = std::move(opened);
}

}  // namespace

std::string_view aux_card_page() {
  static const std::string page =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<title></title>\n"
      "<style>\n"
      "html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; background: #ffffff;"
      " font-family: Inter, -apple-system, BlinkMacSystemFont, \"Segoe UI\", sans-serif; }\n"
      "body { display: flex; align-items: center; justify-content: center; }\n"
      ".card { width: min(560px, calc(100vw - 96px)); box-sizing: border-box; padding: 40px 48px;"
      " border-radius: 24px; background: #ffffff; box-shadow: 0 24px 64px rgba(0, 0, 0, 0.18);"
      " color: #1f2937; text-align: center; }\n"
      ".emoji { display: block; font-size: 56px; line-height: 1; margin-bottom: 18px; }\n"
      "h1 { margin: 0 0 14px; font-size: 32px; line-height: 1.15; }\n"
      "p { margin: 0; font-size: 15px; line-height: 1.5; font-weight: 650; }\n"
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<div class=\"card\">\n"
      "<div class=\"emoji\">\xF0\x9F\x92\xAA</div>\n"
      "<h1>Downtime is starting</h1>\n"
      "<p>Use the main Zorv Block warning and click <strong>Let's go!</strong> to start your "
      "wrap-up time.</p>\n"
      "</div>\n"
      "</body>\n"
      "</html>\n";
  return page;
}

std::string aux_card_script() {
  return "document.addEventListener(\"DOMContentLoaded\", function () { document.open(); "
         "document.write(" +
         script_string(aux_card_page()) + "); document.close(); });";
}

std::optional<SavedGeometry> blocking_warning_saved_geometry() {
  std::lock_guard lock(g_geometry_mutex);
  return BLOCKING_WARNING_SAVED_GEOM;
}

std::vector<std::string> blocking_warning_aux_windows() {
  std::lock_guard lock(g_aux_mutex);
  return BLOCKING_WARNING_AUX_WINDOWS;
}

void set_blocking_warning_attention(App& app, bool on) {
  if (!app.window_exists(kMainLabel)) return;
  log::debug_if_failed(kLogTarget, "set_always_on_top", app.set_always_on_top(kMainLabel, on));
  log::debug_if_failed(kLogTarget, "set_visible_on_all_workspaces",
                       app.set_visible_on_all_workspaces(kMainLabel, on));
  // Runs after the always-on-top change, so the level set there is the final one.
  app.post([&app, on] { apply_macos_blocking_warning_panel_mode(app, on); });
}

void apply_macos_blocking_warning_panel_mode(App& app, bool on) {
  auto panel = platform::panel::get_webview_panel(app, kMainLabel);
  if (!panel) {
    log::warn(kLogTarget, "set_blocking_warning_attention: main panel missing: {}", panel.error());
    return;
  }
  (*panel)->set_style_mask(on ? kAttentionStyleMask : kNormalStyleMask);
  (*panel)->set_level(on ? kAttentionLevel : 0);
  (*panel)->set_collection_behavior(on ? kAttentionCollectionBehavior : 0);
  set_macos_traffic_lights_visible(app, !on);
}

void set_macos_traffic_lights_visible(App& app, bool visible) {
  if (!app.window_exists(kMainLabel)) return;
  auto buttons = [visible](platform::shell::NativeWindowProps& p) {
    p.buttons_hidden.fill(!visible);
  };
  log::debug_if_failed(kLogTarget, "window buttons", app.update_native_window(kMainLabel, buttons));
}

void enter_blocking_warning_compact_window(App& app) {
  if (!app.window_exists(kMainLabel)) return;

  bool saved;
  {
    std::lock_guard lock(g_geometry_mutex);
    saved = BLOCKING_WARNING_SAVED_GEOM.has_value();
  }
  if (!saved) {
    auto scale_read = app.scale_factor(kMainLabel);
    double scale = scale_read && *scale_read > 0 ? *scale_read : 1.0;
    auto size = app.inner_size(kMainLabel);
    auto position = app.outer_position(kMainLabel);
    if (!size || !position) {
      log::warn(kLogTarget,
                "blocking warning: could not read window geometry — full-screen shell skipped");
      return;
    }
    std::lock_guard lock(g_geometry_mutex);
    // Another thread's entry may have saved one while the shell answered; the first one stays.
    if (!BLOCKING_WARNING_SAVED_GEOM)
      BLOCKING_WARNING_SAVED_GEOM =
          SavedGeometry{size->width / scale, size->height / scale, position->x, position->y};
  }

  log::debug_if_failed(kLogTarget, "page class script",
                       app.eval(kMainLabel, page_class_script(true)));

  std::optional<Monitor> chosen;
  if (auto current = app.current_monitor(kMainLabel); current && *current) chosen = **current;
  if (!chosen)
    if (auto primary = app.primary_monitor(); primary && *primary) chosen = **primary;
  if (!chosen) {
    post_shell_size(app, kFallbackShell);
    log::debug_if_failed(kLogTarget, "centre", app.centre(kMainLabel));
    return;
  }

  post_shell_size(app, logical_size(*chosen));
  log::debug_if_failed(kLogTarget, "set_position", app.set_position(kMainLabel, chosen->position));
  open_aux_windows(app, *chosen);
}

void leave_blocking_warning_compact_window(App& app) {
  if (!app.window_exists(kMainLabel)) return;
  close_aux_blocking_warning_windows(app);
  log::debug_if_failed(kLogTarget, "page class script",
                       app.eval(kMainLabel, page_class_script(false)));
  log::debug_if_failed(kLogTarget, "set_max_inner_size",
                       app.set_max_inner_size(kMainLabel, std::nullopt));
  std::optional<SavedGeometry> geometry;
  {
    std::lock_guard lock(g_geometry_mutex);
    geometry = std::exchange(BLOCKING_WARNING_SAVED_GEOM, std::nullopt);
  }
  log::debug_if_failed(kLogTarget, "set_min_inner_size",
                       app.set_min_inner_size(kMainLabel, kNormalMinimum));
  if (geometry) {
    log::debug_if_failed(kLogTarget, "set_inner_size",
                         app.set_inner_size(kMainLabel, {geometry->width, geometry->height}));
    log::debug_if_failed(kLogTarget, "set_position",
                         app.set_position(kMainLabel, {geometry->x, geometry->y}));
  }
}

void enter_blocking_warning_mode(App& app) {
  set_blocking_warning_attention(app, true);
  enter_blocking_warning_compact_window(app);
}

void leave_blocking_warning_mode(App& app) {
  leave_blocking_warning_compact_window(app);
  set_blocking_warning_attention(app, false);
}

void close_aux_blocking_warning_windows(App& app) {
  std::vector<std::string> labels;
  {
    std::lock_guard lock(g_aux_mutex);
    labels.swap(BLOCKING_WARNING_AUX_WINDOWS);
  }
  for (const auto& label : labels)
    if (app.window_exists(label))
      log::debug_if_failed(kLogTarget, "close aux window", app.close(label));
}

void show_blocking_warning_shell_without_stealing_focus(App& app) {
  app.post([&app] {
    if (!app.window_exists(kMainLabel)) return;
    log::debug_if_failed(kLogTarget, "unminimise", app.unminimise(kMainLabel));
    if (app.native_window(kMainLabel)) {
      // Deminiaturised, made visible and ordered to the front: never made key, never activating.
      log::debug_if_failed(kLogTarget, "show_inactive", app.show_inactive(kMainLabel));
    } else {
      log::debug_if_failed(kLogTarget, "show", app.show(kMainLabel));
    }
  });
}

Status resize_blocking_warning_inner_size(App& app, std::string_view window_label, double width,
                                          double height) {
  if (window_label != kMainLabel) return ok_status();
  Size size{std::min(kResizeMax.width, std::max(kResizeMin.width, width)),
            std::min(kResizeMax.height, std::max(kResizeMin.height, height))};
  return app.set_inner_size(kMainLabel, size);
}

}  // namespace zorv::commands::browser_ext
