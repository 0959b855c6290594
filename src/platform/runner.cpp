#include "platform/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "support/fs.h"

extern char** environ;

namespace zorv::platform::runner {
namespace {

using Clock = std::chrono::steady_clock;
// How often a quiet child's status is looked at.
constexpr std::chrono::milliseconds kStatusPoll{50};

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// `out_fd` / `err_fd` below 0 mean the null device. Answers 0 or the errno of the failed start.
int spawn(const Command& command, int out_fd, int err_fd, bool new_session, pid_t* pid) {
  SpawnSetup s;
  posix_spawn_file_actions_addopen(&s.actions_, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0)
    posix_spawn_file_actions_adddup2(&s.actions_, out_fd, 1);
  else
    posix_spawn_file_actions_addopen(&s.actions_, 1, "/dev/null", O_WRONLY, 0);
  if (err_fd >= 0)
    posix_spawn_file_actions_adddup2(&s.actions_, err_fd, 2);
  else
    posix_spawn_file_actions_addopen(&s.actions_, 2, "/dev/null", O_WRONLY, 0);
  // Descriptors opened elsewhere in the process without O_CLOEXEC must not leak into the child.
  posix_spawn_file_actions_addclosefrom_np(&s.actions_, 3);

  // Our threads may block or ignore signals (SIGPIPE above all); the child starts clean.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&s.attr_, flags);
  posix_spawnattr_setsigmask(&s.attr_, &none);
  posix_spawnattr_setsigdefault(&s.attr_, &all);

  std::vector<char*> argv;
  argv.reserve(command.args.size() + 2);
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const auto& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const bool by_path = command.program.find('/') != std::string::npos;
  return by_path ? posix_spawn(pid, command.program.c_str(), &s.actions_, &s.attr_, argv.data(),
                               environ)
                 : posix_spawnp(pid, command.program.c_str(), &s.actions_, &s.attr_, argv.data(),
                                environ);
}

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

int make_pipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  p.read = fds[0];
  p.write = fds[1];
  // Only our end: the child's end keeps blocking writes.
  ::fcntl(p.read, F_SETFL, ::fcntl(p.read, F_GETFL) | O_NONBLOCK);
  return 0;
}

// Reads what is there now; closes the descriptor at end of file or on an error.
void drain(int& fd, std::string& into) {
  char buffer[65536];
  while (fd >= 0) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    ::close(fd);
    fd = -1;
  }
}

// False while the child runs (WNOHANG) or when the wait failed; `failure` then holds the errno.
bool reap(pid_t pid, int options, int& status, int* failure = nullptr) {
  for (;;) {
    pid_t r = ::waitpid(pid, &status, options);
    if (r == pid) return true;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && failure) *failure = errno;
    return false;
  }
}

void fill_status(Outcome& outcome, int status) {
  if (WIFEXITED(status))
    outcome.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    outcome.signal = WTERMSIG(status);
}

void sleep_for(std::chrono::milliseconds ms) {
  timespec ts{static_cast<time_t>(ms.count() / 1000),
              static_cast<long>(ms.count() % 1000) * 1000000};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

std::string Outcome::status_text() const {
  if (exit_code) return "exit status: " + std::to_string(*exit_code);
  if (signal) return "signal: " + std::to_string(*signal);
  return "unknown status";
}

Result<Outcome> run(const Command& command, const Options& options) {
  Pipe out, err;
  if (int e = make_pipe(out)) return make_error(files::io_error_text(e));
  if (int e = make_pipe(err)) return make_error(files::io_error_text(e));

  pid_t pid = -1;
  if (int e = spawn(command, out.write, err.write, false, &pid))
    return make_error(files::io_error_text(e));
  ::close(out.write);
  out.write = -1;
  ::close(err.write);
  err.write = -1;

  Outcome outcome;
  std::optional<Clock::time_point> deadline;
  if (options.time_limit) deadline = Clock::now() + *options.time_limit;
  auto wait_ms = [&]() -> std::chrono::milliseconds {
    if (!deadline) return kStatusPoll;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    if (left < std::chrono::milliseconds(0)) left = std::chrono::milliseconds(0);
    return std::min(left, kStatusPoll);
  };

  int status = 0;
  bool reaped = false;
  int wait_errno = 0;
  while (!reaped && wait_errno == 0) {
    if (out.read >= 0 || err.read >= 0) {
      pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
      int rc = ::poll(fds, 2, static_cast<int>(wait_ms().count()));
      if (rc < 0 && errno != EINTR) break;
      drain(out.read, outcome.out);
      drain(err.read, outcome.err);
      reaped = reap(pid, WNOHANG, status, &wait_errno);
    } else if (!deadline) {
      reaped = reap(pid, 0, status, &wait_errno);
      if (!reaped) break;
    } else {
      reaped = reap(pid, WNOHANG, status, &wait_errno);
      if (!reaped && wait_errno == 0) sleep_for(wait_ms());
    }
    if (!reaped && wait_errno == 0 && deadline && Clock::now() >= *deadline) {
      ::kill(pid, SIGKILL);
      reaped = reap(pid, 0, status);
      outcome.timed_out = true;
    }
  }
  if (wait_errno != 0) outcome.wait_error = files::io_error_text(wait_errno);
  if (!reaped) {
    // Only a failing poll or wait lands here; never leave the child behind.
    ::kill(pid, SIGKILL);
    reaped = reap(pid, 0, status);
  }
  // Whatever the child wrote before it ended is in the pipes now; a grandchild that kept them
  // open is not waited for.
  drain(out.read, outcome.out);
  drain(err.read, outcome.err);
  fill_status(outcome, status);
  return outcome;
}

Result<pid_t> start_detached(const Command& command, const DetachedOptions& options) {
  const int fd = options.output_fd.value_or(-1);
  pid_t pid = -1;
  if (int e = spawn(command, fd, fd, options.new_session, &pid))
    return make_error(files::io_error_text(e));
  std::thread([pid] {
    int status = 0;
    reap(pid, 0, status);
  }).detach();
  return pid;
}

}  // namespace zorv::platform::runner
