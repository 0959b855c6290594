#include "commands/enforcement.h"

#include <atomic>
#include <cstdlib>

#include "commands/migration.h"
#include "cross_app_consent/cross_app_consent.h"
#include "support/log.h"

namespace zorv::commands::enforcement {
namespace {

constexpr std::string_view kTarget = "zorv_block_lib::commands::enforcement";

// Stands in for the enforcer loop: nothing is checked and no browser is touched.
class IdleEnforcer final : public EnforcerHandle {
 public:
  void set_enabled(bool enabled) override { enabled_ = enabled; }
  bool enabled() const override { return enabled_; }
  void drop_grace_timers() override {}

 private:
  std::atomic<bool> enabled_{false};
};

}  // namespace

std::shared_ptr<EnforcerHandle> start_enforcer_loop(platform::shell::App&) {
  return std::make_shared<IdleEnforcer>();
}

void auto_start(platform::shell::App& app) {
  auto state = app.state<EnforcerState>();
  if (!state) {
    log::error(kTarget, "enforcer: auto_start without a registered EnforcerState");
    std::abort();
  }
  migration::ensure_launch_snapshot();
  auto handle = start_enforcer_loop(app);
  const bool pending = migration::migration_pending_uncached();
  const bool eula = cross_app_consent::has_accepted_eula_in_data();
  if (pending) {
    handle->set_enabled(false);
    log::info(kTarget, "enforcer: starting paused (migration onboarding pending)");
  } else {
    handle->set_enabled(eula);
    if (!eula) log::info(kTarget, "enforcer: starting paused (EULA not accepted)");
  }
  std::lock_guard lock(state->mutex);
  state->handle = std::move(handle);
}

void enforcer_start(platform::shell::App& app, EnforcerState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.handle) state.handle = start_enforcer_loop(app);
  state.handle->set_enabled(cross_app_consent::has_accepted_eula_in_data());
}

void enforcer_pause(EnforcerState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.handle) return;
  state.handle->set_enabled(false);
  state.handle->drop_grace_timers();
}

}  // namespace zorv::commands::enforcement
