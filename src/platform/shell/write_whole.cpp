#include "platform/shell/write_whole.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace zorv::platform::shell {
namespace {

std::string errno_text(const std::string& step, int err) {
  return step + ": " + std::system_category().message(err);
}

}  // namespace

Status write_whole(const std::filesystem::path& target, std::string_view bytes, unsigned mode) {
  std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return make_error(errno_text("create " + tmpl, errno));
  auto fail = [&](const std::string& step) {
    int err = errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    return make_error(errno_text(step, err));
  };
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write " + tmpl);
    }
    done += static_cast<size_t>(n);
  }
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || ::fsync(fd) != 0) return fail("flush " + tmpl);
  ::close(fd);
  if (::rename(tmpl.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    return make_error(errno_text("rename to " + target.string(), err));
  }
  return ok_status();
}

}  // namespace zorv::platform::shell
