#include "support/browser_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace zorv::testing {

using namespace std::chrono_literals;

Browser::Browser(std::vector<std::string> argv, const std::string& home,
                 const std::filesystem::path& output, std::vector<std::string> extra_env) {
  extra_env.push_back("HOME=" + home);
  // A program sees the first entry of a name, so the replaced ones are not inherited.
  auto replaced = [&](std::string_view entry) {
    for (std::string_view e : extra_env)
      if (entry.substr(0, e.find('=') + 1) == e.substr(0, e.find('=') + 1)) return true;
    return false;
  };
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e)
    if (!replaced(*e)) env_strings.emplace_back(*e);
  for (auto& e : extra_env) env_strings.push_back(std::move(e));
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  int rc = ::posix_spawn(&pid_, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("cannot start the browser");
}

void Browser::stop(bool whole_group) {
  if (pid_ <= 0) return;
  // It shuts down as it would for the user, closing its hosts' pipes and writing its profile.
  ::kill(whole_group ? -pid_ : pid_, SIGTERM);
  for (int i = 0; i < 200 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(50ms);
  for (int i = 0; whole_group && i < 200 && ::kill(-pid_, 0) == 0; ++i)
    std::this_thread::sleep_for(50ms);
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace zorv::testing
