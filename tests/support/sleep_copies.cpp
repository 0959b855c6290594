#include "support/sleep_copies.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

extern char** environ;

namespace zorv::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string proc_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  // All of it: a name may hold a line feed.
  const std::string line{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? "" : line.substr(close + 2, 1);
}

}  // namespace

SleepCopies::~SleepCopies() {
  for (pid_t pid : children_) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
}

pid_t SleepCopies::start(const fs::path& relative, int seconds, bool ignore_term) {
  const fs::path file = root_ / relative;
  fs::create_directories(file.parent_path());
  fs::copy_file("/bin/sleep", file, fs::copy_options::overwrite_existing);
  fs::permissions(file, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);

  std::string path = file.string();
  std::string arg = std::to_string(seconds);
  char* argv[] = {path.data(), arg.data(), nullptr};
  pid_t pid = -1;
  if (ignore_term) {
    // An ignored signal stays ignored across exec; spawn attributes can only reset them.
    pid = ::fork();
    if (pid == 0) {
      ::signal(SIGTERM, SIG_IGN);
      ::execve(path.c_str(), argv, environ);
      ::_exit(127);
    }
    if (pid < 0) throw std::runtime_error("fork failed for " + path);
  } else if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
    throw std::runtime_error("posix_spawn failed for " + path);
  }
  children_.push_back(pid);

  const fs::path want = fs::canonical(file);
  const fs::path exe = fs::path("/proc") / std::to_string(pid) / "exe";
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       std::chrono::steady_clock::now() < deadline;) {
    std::error_code ec;
    if (fs::read_symlink(exe, ec) == want) return pid;
    if (proc_state(pid) == "Z") return pid;  // a short sleep may be over already
    std::this_thread::sleep_for(2ms);
  }
  throw std::runtime_error("child never ran as " + path);
}

bool SleepCopies::wait_zombie(pid_t pid) {
  for (auto deadline = std::chrono::steady_clock::now() + 15s;
       std::chrono::steady_clock::now() < deadline;) {
    if (proc_state(pid) == "Z") return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

int SleepCopies::reap(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
  return status;
}

}  // namespace zorv::testing
