// A child process with pipes on its standard input, output and error, as a browser starts a
// native-messaging host.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::testing {

class ChildProcess {
 public:
  // `env` entries replace or add to the test's own environment; standard error goes to the
  // file `stderr_path` (created or truncated).
  ChildProcess(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
               const std::string& stderr_path = "/dev/null");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool write_stdin(const std::string& bytes);
  void close_stdin();
  void close_stdout();

  // Reads exactly `n` bytes of standard output; none when the time runs out or output ends.
  std::optional<std::string> read_stdout(std::size_t n, std::chrono::milliseconds timeout);
  // Everything left on standard output until it ends (or the time runs out).
  std::string read_stdout_to_end(std::chrono::milliseconds timeout);
  // The exit status; none when the child has not ended in time (it is then killed).
  std::optional<int> wait(std::chrono::milliseconds timeout);

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  bool reaped_ = false;
};

}  // namespace zorv::testing
