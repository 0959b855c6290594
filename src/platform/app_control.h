// Other applications as running-application objects: look one up by pid, bring it forward, ask
// it to quit. On Linux no other application's windows are ours to drive, so activation answers
// no; a quit request is SIGTERM. Tests install a fake.
#pragma once

#include <sys/types.h>

#include <optional>

namespace zorv::platform::app_control {

// One running application, found by its pid.
struct RunningApp {
  pid_t pid = 0;
};

// Bring every window forward, ignoring other applications.
inline constexpr unsigned kActivateAllWindowsIgnoringOthers = 3;

class AppControl {
 public:
  virtual ~AppControl() = default;
  // Whether the running-application class exists at all.
  virtual bool class_present() = 0;
  // None when no application runs under `pid`.
  virtual std::optional<RunningApp> running_application(pid_t pid) = 0;
  virtual bool activate(const RunningApp& app, unsigned options) = 0;
  // True when the request was delivered, not when the application has quit.
  virtual bool terminate(const RunningApp& app) = 0;
};

// Live processes of our own user, from the process table; activation answers no; terminate is
// SIGTERM through the process table.
class ProcessAppControl final : public AppControl {
 public:
  bool class_present() override { return true; }
  std::optional<RunningApp> running_application(pid_t pid) override;
  bool activate(const RunningApp& app, unsigned options) override;
  bool terminate(const RunningApp& app) override;
};

AppControl& current();
// Test programs only; nullptr restores the process-table backend. It must outlive its use.
void set_current_for_tests(AppControl* control);

}  // namespace zorv::platform::app_control
