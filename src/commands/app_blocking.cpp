#include "commands/app_blocking.h"

#include <stdexcept>
#include <system_error>

#include "commands/browser_ext.h"
#include "support/pool.h"

namespace zorv::commands::app_blocking {
namespace {

std::unique_lock<std::mutex> lock_state(AppWatcherState& state) {
  try {
    return std::unique_lock(state.mutex);
  } catch (const std::system_error&) {
    throw std::runtime_error("app-watcher lock");
  }
}

}  // namespace

app_watcher::WarningWindow warning_window(platform::shell::App& app) {
  return {
      .enter = [&app] { browser_ext::enter_blocking_warning_mode(app); },
      .leave = [&app] { browser_ext::leave_blocking_warning_mode(app); },
      .show = [&app] { browser_ext::show_blocking_warning_shell_without_stealing_focus(app); },
      .activate_process = browser_ext::activate_external_process_by_pid,
  };
}

void set_blocked_apps(platform::shell::App& app, std::vector<std::string> apps,
                      std::vector<std::string> newly_added, AppWatcherState& state) {
  auto lock = lock_state(state);
  if (!state.handle) state.handle.emplace(app_watcher::start(app, warning_window(app)));
  state.handle->set_apps(std::move(apps), std::move(newly_added));
}

void clear_blocked_apps(AppWatcherState& state) {
  std::optional<app_watcher::Handle> handle;
  {
    auto lock = lock_state(state);
    if (state.handle) handle.emplace(std::move(*state.handle));
    state.handle.reset();
  }
  // The state's lock is let go before the wait, so a reader of the state on the main thread (the
  // diagnostics report) never waits for a pass that waits for the main thread. A set command that
  // follows still starts its watcher only after this one has ended: the bodies run in order.
  if (handle) handle->stop();
}

void run_in_order(std::function<void()> body) {
  // One thread keeps the call order; like the shared pools it lives until the process ends.
  static auto* serial = new pool::ThreadPool("zorv-app-block", 1);
  serial->spawn(std::move(body));
}

}  // namespace zorv::commands::app_blocking
