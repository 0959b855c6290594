// Every open and listing in Safari's container goes through here. macOS lets an application in
// only with Full Disk Access; Linux reads normally, and test programs can withdraw the access to
// see the application as macOS would show it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zorv::platform::full_disk_access {

enum class IoErrorKind { NotFound, PermissionDenied, Other };

struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  // The system's text ("Operation not permitted (os error 1)") or our own for a file that is not
  // a regular file.
  std::string text;
};

template <typename T>
class IoResult {
 public:
  IoResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  IoResult(IoError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const IoError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, IoError> state_;
};

// ENOENT → NotFound; EACCES, EPERM → PermissionDenied; anything else → Other.
IoError io_error(int errnum);

// "<home>/Library/Containers/com.apple.Safari"; nothing without a home folder.
std::optional<std::filesystem::path> safari_container();

// The whole regular file (links followed).
IoResult<std::string> read_file(const std::filesystem::path& path);
// The names in a folder, in the order the system lists them ("." and ".." left out).
IoResult<std::vector<std::string>> list_folder(const std::filesystem::path& path);

enum class FileKind { Regular, Folder, Other };
// What is at the path, links followed.
IoResult<FileKind> file_kind(const std::filesystem::path& path);

// Test programs only: while not granted, every existing file and folder in Safari's container
// answers EPERM, as macOS does; missing ones still answer ENOENT.
void set_granted_for_tests(bool granted);

}  // namespace zorv::platform::full_disk_access
