#include "platform/full_disk_access.h"

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "platform/paths.h"
#include "support/fs.h"

namespace zorv::platform::full_disk_access {
namespace {

std::atomic<bool> g_withdrawn{false};

bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.lexically_normal();
  auto f = folder.lexically_normal();
  auto it = p.begin();
  for (const auto& part : f) {
    if (part.empty()) continue;  // a trailing separator
    if (it == p.end() || *it != part) return false;
    ++it;
  }
  return true;
}

// The macOS refusal of a path that exists, while a test has withdrawn the access.
bool refused(const std::filesystem::path& path) {
  if (!g_withdrawn.load()) return false;
  auto container = safari_container();
  if (!container || !inside(path, *container)) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

IoError io_error(int errnum) {
  IoErrorKind kind = IoErrorKind::Other;
  if (errnum == ENOENT) kind = IoErrorKind::NotFound;
  if (errnum == EACCES || errnum == EPERM) kind = IoErrorKind::PermissionDenied;
  return {kind, files::io_error_text(errnum)};
}

std::optional<std::filesystem::path> safari_container() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / "Library/Containers/com.apple.Safari";
}

IoResult<std::string> read_file(const std::filesystem::path& path) {
  if (refused(path)) return io_error(EPERM);
  int errnum = 0;
  auto r = files::read_file(path, files::Links::Follow, &errnum);
  if (r) return std::move(*r);
  if (errnum == 0) return IoError{IoErrorKind::Other, r.error()};
  return io_error(errnum);
}

IoResult<std::vector<std::string>> list_folder(const std::filesystem::path& path) {
  if (refused(path)) return io_error(EPERM);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
  if (!dir) return io_error(errno);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return io_error(errno);
      break;
    }
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  return names;
}

IoResult<FileKind> file_kind(const std::filesystem::path& path) {
  if (refused(path)) return io_error(EPERM);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return io_error(errno);
  if (S_ISREG(st.st_mode)) return FileKind::Regular;
  if (S_ISDIR(st.st_mode)) return FileKind::Folder;
  return FileKind::Other;
}

void set_granted_for_tests(bool granted) {
  g_withdrawn.store(!granted);
}

}  // namespace zorv::platform::full_disk_access
