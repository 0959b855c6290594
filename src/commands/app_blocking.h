// The commands that feed and stop the app watcher, and its managed state.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/shell.h"

namespace zorv::commands::app_blocking {

// The running app watcher as the commands see it.
class AppWatcherHandle {
 public:
  virtual ~AppWatcherHandle() = default;
  // `apps` is the whole blocked set; the running applications among `newly_added` get the
  // warning of a block start at the next sighting.
  virtual void set_blocked(std::vector<std::string> apps, std::vector<std::string> newly_added) = 0;
  virtual std::vector<std::string> blocked_apps() const = 0;
  // Hides its open warnings and joins its thread.
  virtual void stop() = 0;
};

// Managed state: one lock around an optional handle; filled by the first blocked-apps command.
struct AppWatcherState {
  std::mutex mutex;
  std::shared_ptr<AppWatcherHandle> handle;
};

std::shared_ptr<AppWatcherHandle> start_app_watcher(platform::shell::App& app);

void set_blocked_apps(platform::shell::App& app, std::vector<std::string> apps,
                      std::vector<std::string> newly_added, AppWatcherState& state);
void clear_blocked_apps(AppWatcherState& state);

}  // namespace zorv::commands::app_blocking
