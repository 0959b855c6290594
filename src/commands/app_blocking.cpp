#include "commands/app_blocking.h"

namespace zorv::commands::app_blocking {
namespace {

// Stands in for the watcher: it remembers the blocked set and never looks at a process.
class IdleWatcher final : public AppWatcherHandle {
 public:
  void set_blocked(std::vector<std::string> apps, std::vector<std::string>) override {
    std::lock_guard lock(mutex_);
    apps_ = std::move(apps);
  }
  std::vector<std::string> blocked_apps() const override {
    std::lock_guard lock(mutex_);
    return apps_;
  }
  void stop() override {}

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> apps_;
};

}  // namespace

std::shared_ptr<AppWatcherHandle> start_app_watcher(platform::shell::App&) {
  return std::make_shared<IdleWatcher>();
}

void set_blocked_apps(platform::shell::App& app, std::vector<std::string> apps,
                      std::vector<std::string> newly_added, AppWatcherState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.handle) state.handle = start_app_watcher(app);
  state.handle->set_blocked(std::move(apps), std::move(newly_added));
}

void clear_blocked_apps(AppWatcherState& state) {
  std::shared_ptr<AppWatcherHandle> handle;
  {
    std::lock_guard lock(state.mutex);
    handle = std::move(state.handle);
  }
  if (handle) handle->stop();
}

}  // namespace zorv::commands::app_blocking
