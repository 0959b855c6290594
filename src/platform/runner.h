// Outside programs as child processes: an explicit argument list (never a shell line), standard
// input at end of file, standard output and error captured while the child runs, and a wait on
// that child alone.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/result.h"

namespace zorv::platform::runner {

struct Command {
  // A path (anything holding "/") is started as it stands; a bare name is looked up in PATH.
  // Absolute system tools come from SystemPaths::resolve, so tests can put fakes in their place.
  std::string program;
  std::vector<std::string> args;
};

struct Options {
  // Without a limit the run lasts as long as the child. At the limit the child is killed
  // (SIGKILL) and reaped, and the outcome says so.
  std::optional<std::chrono::milliseconds> time_limit;
};

struct Outcome {
  // Exactly one of the two is set: the exit code of a normal end, or the signal that ended it.
  std::optional<int> exit_code;
  std::optional<int> signal;
  bool timed_out = false;
  std::string out;
  std::string err;
  // Set when asking for the child's status failed: the system error's text. The child was then
  // killed and, where the system still let us, reaped.
  std::optional<std::string> wait_error;

  bool success() const { return exit_code && *exit_code == 0; }
  // "exit status: N" or "signal: N".
  std::string status_text() const;
};

// Starts the child and waits for its end, draining both pipes together so a child that writes
// much to either one never stalls. A failed start answers the system error's text
// (files::io_error_text).
Result<Outcome> run(const Command& command, const Options& options = {});

struct DetachedOptions {
  // Descriptor given to the child as its standard output and error; the null device when unset.
  std::optional<int> output_fd;
  // A new session (setsid), so the child outlives our process group.
  bool new_session = false;
};

// Starts the child without waiting for it; a background thread reaps it when it ends, so no
// zombie is left. Answers the child's pid.
Result<pid_t> start_detached(const Command& command, const DetachedOptions& options = {});

}  // namespace zorv::platform::runner
