// A browser started in a process group of its own, so that ending it ends its helpers too.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zorv::testing {

class Browser {
 public:
  // HOME becomes `home` and each "NAME=value" of `extra_env` replaces that name; standard output
  // and error go to `output`.
  Browser(std::vector<std::string> argv, const std::string& home,
          const std::filesystem::path& output, std::vector<std::string> extra_env = {});
  ~Browser() { stop(); }
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // The browser alone first, as the user would close it; then its whole group. With
  // `whole_group` every process is asked at once and given time (a virtual display removes its
  // lock file then).
  void stop(bool whole_group = false);

 private:
  pid_t pid_ = -1;
};

}  // namespace zorv::testing
