// The enforcer's managed state and its starts. The loop itself belongs to the enforcer; until it
// exists, `start_enforcer_loop` hands out a handle that only keeps its enabled flag.
#pragma once

#include <memory>
#include <mutex>

#include "platform/shell/shell.h"

namespace zorv::commands::enforcement {

// The running enforcer loop as the commands see it.
class EnforcerHandle {
 public:
  virtual ~EnforcerHandle() = default;
  virtual void set_enabled(bool enabled) = 0;
  virtual bool enabled() const = 0;
  // Forgets every running countdown without sending events.
  virtual void drop_grace_timers() = 0;
};

// Managed state: one lock around an optional handle.
struct EnforcerState {
  std::mutex mutex;
  std::shared_ptr<EnforcerHandle> handle;  // empty until the first start
};

// Starts a disabled enforcer loop for this application.
std::shared_ptr<EnforcerHandle> start_enforcer_loop(platform::shell::App& app);

// The setup step's start: the state must be registered, else the process ends.
void auto_start(platform::shell::App& app);
void enforcer_start(platform::shell::App& app, EnforcerState& state);
void enforcer_pause(EnforcerState& state);

}  // namespace zorv::commands::enforcement
