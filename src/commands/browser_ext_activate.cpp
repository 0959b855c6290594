// Bringing another application forward, for the app watcher.
#include "commands/browser_ext.h"
#include "platform/app_control.h"
#include "support/log.h"

namespace zorv::commands::browser_ext {

void activate_external_process_by_pid(std::uint32_t pid) {
  if (pid == 0) return;
  auto& control = platform::app_control::current();
  if (!control.class_present()) {
    log::warn(kLogTarget, "activate_external_process_by_pid: NSRunningApplication class missing");
    return;
  }
  auto running = control.running_application(static_cast<pid_t>(pid));
  if (!running) {
    log::debug(kLogTarget, "activate_external_process_by_pid: no app for pid {}", pid);
    return;
  }
  if (!control.activate(*running, platform::app_control::kActivateAllWindowsIgnoringOthers))
    log::debug(kLogTarget, "activate_external_process_by_pid: activateWithOptions(NO) pid={}", pid);
}

}  // namespace zorv::commands::browser_ext
