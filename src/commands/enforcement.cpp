#include "commands/enforcement.h"

#include <cstdlib>

#include "commands/browser_ext.h"
#include "commands/data.h"
#include "commands/migration.h"
#include "commands/web_automation.h"
#include "cross_app_consent/cross_app_consent.h"
#include "support/log.h"

namespace zorv::commands::enforcement {
namespace {

constexpr std::string_view kLogTarget = "zorv_block_lib::commands::enforcement";

}  // namespace

enforcer::Seams app_seams(platform::shell::App& app) {
  enforcer::Seams seams;
  seams.now = [] { return std::chrono::steady_clock::now(); };
  seams.data_path = [&app] {
    auto path = data::canonical_data_path(data::ShellDataDir(app));
    return path ? *path : data::canonical_data_path_static();
  };
  seams.scan = [&app](const std::set<enforcer::BrowserKey>& running) {
    return profile_scan::scan_filter(running, data::ShellDataDir(app));
  };
  seams.remembered_permission = [&app](zorv::web_automation::SupportedBrowser browser)
      -> std::optional<zorv::web_automation::PermissionState> {
    auto managed = app.state<web_automation::WebAutomationState>();
    if (!managed) return std::nullopt;
    std::shared_ptr<zorv::web_automation::WebAutomationHandle> handle;
    {
      std::lock_guard lock(managed->mutex);
      handle = managed->handle;
    }
    if (!handle) return std::nullopt;
    for (const auto& info : handle->permission_status())
      if (info.browser == browser) return info.state;
    return std::nullopt;
  };
  seams.automation_denied = [](zorv::web_automation::SupportedBrowser browser,
                               std::optional<zorv::web_automation::PermissionState> remembered) {
    return zorv::web_automation::automation_denied_for_enforcement(browser, remembered, true);
  };
  seams.emit = [&app](std::string_view event, const nlohmann::ordered_json& payload) {
    app.emit(event, payload);
  };
  seams.reveal = [&app] { browser_ext::reveal_app(app); };
  return seams;
}

void auto_start(platform::shell::App& app) {
  auto state = app.state<EnforcerState>();
  if (!state) {
    log::error(kLogTarget, "enforcer: auto_start without a registered EnforcerState");
    std::abort();
  }
  enforcer::EnforcerHandle handle = enforcer::start(app_seams(app));
  migration::ensure_launch_snapshot();
  const bool pending = migration::migration_pending_uncached();
  const bool eula = cross_app_consent::has_accepted_eula_logged();
  if (pending) {
    handle.set_enabled(false);
    log::info(kLogTarget, "enforcer: starting paused (migration onboarding pending)");
  } else {
    handle.set_enabled(eula);
    if (!eula) log::info(kLogTarget, "enforcer: starting paused (EULA not accepted)");
  }
  // The flag is set before this lock is taken; an earlier handle is dropped, its loop lives on.
  std::lock_guard lock(state->mutex);
  state->handle = std::move(handle);
}

void enforcer_start(platform::shell::App& app, EnforcerState& state) {
  // Held across the gate, the start and the flag so two starts never race.
  std::lock_guard lock(state.mutex);
  if (!state.handle) state.handle = enforcer::start(app_seams(app));
  const bool eula = cross_app_consent::has_accepted_eula_logged();
  state.handle->set_enabled(eula);
  if (!eula) log::info(kLogTarget, "enforcer: enforcer_start ignored \u2014 EULA not accepted");
}

void enforcer_pause(EnforcerState& state) {
  std::lock_guard lock(state.mutex);
  if (state.handle) state.handle->set_enabled(false);
}

void stop_loop(platform::shell::App& app) {
  auto state = app.state<EnforcerState>();
  if (!state) return;
  std::optional<enforcer::EnforcerHandle> handle;
  {
    std::lock_guard lock(state->mutex);
    handle = state->handle;
  }
  // Not under the lock: the loop's last turn may still be sending events.
  if (handle) handle->stop();
}

}  // namespace zorv::commands::enforcement
