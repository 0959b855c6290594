#include "commands/enforcement.h"

#include <cstdlib>

#include "commands/migration.h"
#include "cross_app_consent/cross_app_consent.h"
#include "support/log.h"

namespace zorv::commands::enforcement {
namespace {

constexpr std::string_view kTarget = "zorv_block_lib::commands::enforcement";

}  // namespace

void auto_start(platform::shell::App& app) {
  auto state = app.state<EnforcerState>();
  if (!state) {
    log::error(kTarget, "enforcer: auto_start without a registered EnforcerState");
    std::abort();
  }
  enforcer::EnforcerHandle handle = enforcer::start(app);
  migration::ensure_launch_snapshot();
  const bool pending = migration::migration_pending_uncached();
  const bool eula = cross_app_consent::has_accepted_eula_logged();
  if (pending) {
    handle.set_enabled(false);
    log::info(kTarget, "enforcer: starting paused (migration onboarding pending)");
  } else {
    handle.set_enabled(eula);
    if (!eula) log::info(kTarget, "enforcer: starting paused (EULA not accepted)");
  }
  // The flag is set before this lock is taken; an earlier handle is dropped, its loop lives on.
  std::lock_guard lock(state->mutex);
  state->handle = std::move(handle);
}

void enforcer_start(platform::shell::App& app, EnforcerState& state) {
  // Held across the gate, the start and the flag so two starts never race.
  std::lock_guard lock(state.mutex);
  if (!state.handle) state.handle = enforcer::start(app);
  const bool eula = cross_app_consent::has_accepted_eula_logged();
  state.handle->set_enabled(eula);
  if (!eula) log::info(kTarget, "enforcer: enforcer_start ignored \u2014 EULA not accepted");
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
