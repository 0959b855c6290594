// A browser started in a process group of its own, so that ending it ends its helpers too.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zorv::testing {

class Browser {
 public:
  // HOME becomes `home`; standard output and error go to `output`.
  Browser(std::vector<std::string> argv, const std::string& home,
          const std::filesystem::path& output);
  ~Browser() { stop(); }
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // The browser alone first, as the user would close it; then its whole group.
  void stop();

 private:
  pid_t pid_ = -1;
};

}  // namespace zorv::testing
