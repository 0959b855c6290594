// Installs the fake outside program (tests/fakes/fake_tool) under a name and path, steers its next
// runs and reads back the argument lists it was started with.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zorv::testing {

class FakeTool {
 public:
  // Copies the fake to `path`; its files live beside it, named after its file name.
  explicit FakeTool(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }
  // Every run so far, oldest first.
  std::vector<std::vector<std::string>> calls() const;
  void set_stdout(const std::string& bytes) const;
  void set_stderr(const std::string& bytes) const;
  void set_exit_code(int code) const;
  // The run ends by this signal instead of exiting.
  void set_signal(int signal) const;

 private:
  std::filesystem::path beside(const char* suffix) const;
  std::filesystem::path path_;
};

// A fake "osascript" first in PATH while it lives; PATH is put back afterwards.
class FakeOsascriptInPath {
 public:
  explicit FakeOsascriptInPath(const std::filesystem::path& bin_dir);
  ~FakeOsascriptInPath();
  FakeOsascriptInPath(const FakeOsascriptInPath&) = delete;
  FakeOsascriptInPath& operator=(const FakeOsascriptInPath&) = delete;

  FakeTool tool;

 private:
  std::optional<std::string> old_path_;
};

}  // namespace zorv::testing
