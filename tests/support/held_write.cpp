#include "support/held_write.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <stdexcept>

#include "support/fs.h"

namespace zorv::testing {
namespace {

std::set<std::filesystem::path> entries(const std::filesystem::path& dir) {
  std::set<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) out.insert(entry.path());
  return out;
}

}  // namespace

HeldWrite::HeldWrite(const std::filesystem::path& target, const std::string& bytes) {
  const auto before = entries(target.parent_path());
  int ready[2], go[2];
  if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    files::set_write_interrupt_for_tests([&](const std::filesystem::path&) -> Status {
      char byte = 0;
      if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(3);
      return ok_status();
    });
    ::_exit(files::write_file_atomic(target, bytes) ? 0 : 1);
  }
  ::close(ready[1]);
  ::close(go[0]);
  go_ = go[1];
  pollfd p{ready[0], POLLIN, 0};
  char byte = 0;
  const bool held = ::poll(&p, 1, 30000) == 1 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (!held) throw std::runtime_error("the write was not held");
  for (const auto& path : entries(target.parent_path()))
    if (!before.contains(path)) temp_ = path;
}

bool HeldWrite::finish() {
  if (pid_ < 0) return false;
  const char byte = 0;
  const bool sent = ::write(go_, &byte, 1) == 1;
  ::close(go_);
  go_ = -1;
  if (!sent) ::kill(pid_, SIGKILL);
  int status = 0;
  const bool reaped = ::waitpid(pid_, &status, 0) == pid_;
  pid_ = -1;
  return reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

HeldWrite::~HeldWrite() {
  finish();
}

}  // namespace zorv::testing
