// The enforcer's managed state and its starts: the automatic start at launch and the two
// front-end commands that switch it.
#pragma once

#include <mutex>
#include <optional>

#include "enforcer/enforcer.h"
#include "platform/shell/shell.h"

namespace zorv::commands::enforcement {

// Managed state: one lock around an optional handle. Lock order: this lock before the enforcer's.
struct EnforcerState {
  std::mutex mutex;
  std::optional<enforcer::EnforcerHandle> handle;  // empty until the first start
};

// The application's seams: its data folder, events to every page, the window reveal, web
// automation's managed state. The application must outlive the loop or stop it first.
enforcer::Seams app_seams(platform::shell::App& app);

// The setup step's start: the state must be registered, else the process ends.
void auto_start(platform::shell::App& app);
void enforcer_start(platform::shell::App& app, EnforcerState& state);
void enforcer_pause(EnforcerState& state);
// Ends the stored enforcer's loop; its seams use the application, so this comes before the
// application goes (at exit, and in tests and the test host).
void stop_loop(platform::shell::App& app);

}  // namespace zorv::commands::enforcement
