// Real processes under chosen names: copies of /bin/sleep placed below a folder (an application
// bundle's layout, say) and started. Every child is ended and reaped when the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace zorv::testing {

class SleepCopies {
 public:
  explicit SleepCopies(std::filesystem::path root) : root_(std::move(root)) {}
  ~SleepCopies();
  SleepCopies(const SleepCopies&) = delete;
  SleepCopies& operator=(const SleepCopies&) = delete;

  // Copies /bin/sleep to root/relative, starts it for `seconds` and waits until it runs as that
  // file (the exec has happened). With `ignore_term` the program starts with SIGTERM ignored.
  pid_t start(const std::filesystem::path& relative, int seconds = 120, bool ignore_term = false);
  // As start, but the copy ignores SIGTERM (only SIGKILL ends it).
  pid_t start_ignoring_term(const std::filesystem::path& relative, int seconds = 120) {
    return start(relative, seconds, true);
  }
  // Waits until the child has ended but leaves it unreaped (a zombie); false after 15 seconds.
  bool wait_zombie(pid_t pid);
  // Reaps the child; answers its wait status, or -1.
  int reap(pid_t pid);

 private:
  std::filesystem::path root_;
  std::vector<pid_t> children_;
};

}  // namespace zorv::testing
