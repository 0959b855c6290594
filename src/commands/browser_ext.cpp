#include "commands/browser_ext.h"

#include "platform/shell/shell.h"
#include "support/log.h"

namespace zorv::commands::browser_ext {

using platform::shell::ActivationPolicy;

namespace {

void reveal_on_main(App& app) {
  app.set_activation_policy(ActivationPolicy::Regular);
  app.activate();
  if (!app.window_exists(kMainLabel)) return;
  // Each request on its own: one that fails does not hold back the next.
  log::debug_if_failed(kLogTarget, "unminimise", app.unminimise(kMainLabel));
  log::debug_if_failed(kLogTarget, "show", app.show(kMainLabel));
  log::debug_if_failed(kLogTarget, "set_focus", app.set_focus(kMainLabel));
}

}  // namespace

void reveal_app(App& app) {
  if (app.on_main_thread()) {
    reveal_on_main(app);
    return;
  }
  // Background callers (the enforcer) do not wait for the window.
  app.post([&app] { reveal_on_main(app); });
}

void activate_app(App& app, std::string_view) {
  reveal_app(app);
}

void hide_main_window(App& app, std::string_view) {
  app.post([&app] {
    if (app.window_exists(kMainLabel))
      log::debug_if_failed(kLogTarget, "hide", app.hide(kMainLabel));
    app.set_activation_policy(ActivationPolicy::Accessory);
  });
}

}  // namespace zorv::commands::browser_ext
