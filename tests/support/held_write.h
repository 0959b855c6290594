// An atomic write held halfway in a child process: a save of another process, caught in the act.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace zorv::testing {

class HeldWrite {
 public:
  // Returns once the child's temporary file beside `target` holds half of `bytes`.
  HeldWrite(const std::filesystem::path& target, const std::string& bytes);
  ~HeldWrite();
  HeldWrite(const HeldWrite&) = delete;
  HeldWrite& operator=(const HeldWrite&) = delete;

  // The child's temporary file.
  const std::filesystem::path& temp() const { return temp_; }
  // Lets the write go on; true when it ended in success.
  bool finish();

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  std::filesystem::path temp_;
};

}  // namespace zorv::testing
