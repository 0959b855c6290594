#include "platform/trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/paths.h"
#include "support/fs.h"

namespace zorv::platform::trash {
namespace {

namespace fs = std::filesystem;

// How many taken names are stepped over before giving up.
constexpr int kMaxSuffix = 10000;

fs::path numbered(const fs::path& trash, const fs::path& name, int n) {
  if (n == 1) return trash / name;
  const std::string stem = name.stem().string();
  const std::string ext = name.extension().string();
  return trash / (stem + " " + std::to_string(n) + ext);
}

}  // namespace

Result<fs::path> move_to_trash(const fs::path& item) {
  auto home = home_dir();
  if (!home) return make_error("the home folder cannot be found");
  const fs::path trash = *home / ".Trash";
  if (::mkdir(trash.c_str(), 0700) != 0 && errno != EEXIST)
    return make_error(files::os_error_text(errno));
  struct stat st {};
  if (::lstat(trash.c_str(), &st) != 0) return make_error(files::os_error_text(errno));
  if (!S_ISDIR(st.st_mode)) return make_error(files::os_error_text(ENOTDIR));

  const fs::path name = item.filename();
  for (int n = 1; n <= kMaxSuffix; ++n) {
    const fs::path target = numbered(trash, name, n);
    // RENAME_NOREPLACE: a name taken between a check and the rename is never overwritten.
    if (::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
      return target;
    if (errno != EEXIST) return make_error(files::os_error_text(errno));
  }
  return make_error(files::os_error_text(EEXIST));
}

}  // namespace zorv::platform::trash
