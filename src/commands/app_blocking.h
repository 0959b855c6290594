// The commands that feed and stop the app watcher, and its managed state.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app_watcher/app_watcher.h"
#include "platform/shell/shell.h"

namespace zorv::commands::app_blocking {

// Managed state: one lock around an optional watcher; filled by the first blocked-apps command.
struct AppWatcherState {
  std::mutex mutex;
  std::optional<app_watcher::Handle> handle;
};

// The window commands' steps for the watcher's warnings (commands::browser_ext).
app_watcher::WarningWindow warning_window(platform::shell::App& app);

// Starts the watcher when none runs, then hands it both lists.
void set_blocked_apps(platform::shell::App& app, std::vector<std::string> apps,
                      std::vector<std::string> newly_added, AppWatcherState& state);
// Stops the watcher (its open warnings are hidden) and drops it. Waits for the watcher's thread,
// so never on the main thread.
void clear_blocked_apps(AppWatcherState& state);

// Runs the blocked-apps bodies one at a time in the order asked, off the main thread: a stop waits
// for a pass that may itself be waiting for the main thread.
void run_in_order(std::function<void()> body);

}  // namespace zorv::commands::app_blocking
