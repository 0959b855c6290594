#include "platform/app_control.h"

#include <unistd.h>

#include <atomic>

#include "platform/process_table.h"

namespace zorv::platform::app_control {
namespace {

std::atomic<AppControl*> installed{nullptr};

}  // namespace

std::optional<RunningApp> ProcessAppControl::running_application(pid_t pid) {
  auto process = process_table::current().find(pid);
  if (!process || process->uid != ::getuid()) return std::nullopt;
  return RunningApp{pid};
}

bool ProcessAppControl::activate(const RunningApp&, unsigned) {
  return false;
}

bool ProcessAppControl::terminate(const RunningApp& app) {
  return process_table::current().send(app.pid, process_table::Signal::Term).ok();
}

AppControl& current() {
  static ProcessAppControl control;
  AppControl* control_for_tests = installed.load();
  return control_for_tests ? *control_for_tests : control;
}

void set_current_for_tests(AppControl* control) {
  installed.store(control);
}

}  // namespace zorv::platform::app_control
