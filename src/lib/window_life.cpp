#include "lib/window_life.h"

#include <utility>

#include "commands/browser_ext.h"
#include "lib/main_window.h"
#include "support/identity.h"
#include "support/log.h"

namespace zorv::lib {

using platform::shell::ActivationPolicy;
using platform::shell::Json;
using platform::shell::RunEvent;
using platform::shell::TrayEvent;
using platform::shell::WindowEvent;

namespace {

// Menu items whose only effect is an event to the front end.
constexpr std::pair<std::string_view, std::string_view> kEventItems[] = {
    {"window_zoom_in", "menu-zoom-in"},
    {"window_zoom_out", "menu-zoom-out"},
    {"help_report_issue", "menu-help-report-issue"},
    {"help_contact_us", "menu-help-contact-us"},
    {"help_who_we_are", "menu-help-who-we-are"},
};

void rebuild_main_window(App& app) {
  if (!build_main_window(app, "main window (rebuild)")) return;
  app.set_activation_policy(ActivationPolicy::Regular);
  log::debug_if_failed(identity::kLogTargetRoot, "main window (rebuild): show",
                       app.show(kMainLabel));
  log::debug_if_failed(identity::kLogTargetRoot, "main window (rebuild): set_focus",
                       app.set_focus(kMainLabel));
}

}  // namespace

void install_terminate_guard(App& app) {
  bool replaced = app.set_termination_handler([&app] { return should_terminate(app); });
  if (replaced)
    log::info(identity::kLogTargetRoot,
              "install_terminate_guard: replaced applicationShouldTerminate:");
  else
    log::info(identity::kLogTargetRoot,
              "install_terminate_guard: added applicationShouldTerminate: (1)");
}

bool should_terminate(App& app) {
  log::info(identity::kLogTargetRoot, "applicationShouldTerminate: cancelled (ALLOW_EXIT=false)");
  app.hide_application();
  app.set_activation_policy(ActivationPolicy::Accessory);
  return false;
}

void handle_run_event(App& app, RunEvent& event) {
  switch (event.kind) {
    case RunEvent::Kind::ExitRequested:
      event.prevent_exit = true;
      break;
    case RunEvent::Kind::Reopen:
      commands::browser_ext::reveal_app(app);
      break;
    default:
      break;
  }
}

void handle_main_close_request(App& app, WindowEvent& event) {
  if (event.kind != WindowEvent::Kind::CloseRequested) return;
  event.prevent_close = true;
  log::debug_if_failed(identity::kLogTargetRoot, "close request: hide", app.hide(event.label));
  app.set_activation_policy(ActivationPolicy::Accessory);
}

void handle_tray_event(App& app, const TrayEvent& event) {
  if (event.kind == TrayEvent::Kind::Click && event.button == TrayEvent::Button::Left &&
      event.state == TrayEvent::ButtonState::Up)
    commands::browser_ext::reveal_app(app);
}

// The second launch's arguments and folder play no part, and the policy stays as it is.
void handle_second_instance(App& app, const std::vector<std::string>&, const std::string&) {
  if (!app.window_exists(kMainLabel)) return;
  log::debug_if_failed(identity::kLogTargetRoot, "second instance: unminimise",
                       app.unminimise(kMainLabel));
  log::debug_if_failed(identity::kLogTargetRoot, "second instance: show", app.show(kMainLabel));
  log::debug_if_failed(identity::kLogTargetRoot, "second instance: set_focus",
                       app.set_focus(kMainLabel));
}

void sync_reopen_menu_item(const ReopenContext& context) {
  App& app = *context.app;
  bool needed = true;
  if (app.window_exists(kMainLabel)) {
    auto minimised = app.is_minimised(kMainLabel);
    auto visible = app.is_visible(kMainLabel);
    needed = (minimised && *minimised) || (visible && !*visible);
  }
  bool present = context.window_menu->find_by_id(kReopenItemId) != nullptr;
  if (present && !needed) {
    context.window_menu->remove(context.reopen_item);
    context.window_menu->remove(context.separator);
  } else if (!present && needed) {
    context.window_menu->append(context.separator);
    context.window_menu->append(context.reopen_item);
  }
}

void handle_menu_event(const ReopenContext& context, App& app, std::string_view id) {
  sync_reopen_menu_item(context);
  for (const auto& [item, event] : kEventItems) {
    if (id != item) continue;
    if (app.window_exists(kMainLabel)) app.emit(event, Json(nullptr));
    return;
  }
  if (id != kReopenItemId) return;
  if (app.window_exists(kMainLabel))
    commands::browser_ext::reveal_app(app);
  else
    rebuild_main_window(app);
  sync_reopen_menu_item(context);
}

}  // namespace zorv::lib
