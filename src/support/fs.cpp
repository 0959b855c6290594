#include "support/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <system_error>

namespace zorv::files {
namespace {

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}

WriteInterrupt& hook() {
  static WriteInterrupt h;
  return h;
}

WriteInterrupt current_hook() {
  std::lock_guard lock(hook_mutex());
  return hook();
}

SweepLock& sweep_lock_hook() {
  static SweepLock h;
  return h;
}

int sweep_flock(int fd, int operation) {
  SweepLock h;
  {
    std::lock_guard lock(hook_mutex());
    h = sweep_lock_hook();
  }
  return h ? h(fd, operation) : ::flock(fd, operation);
}

// Read on every whole-file read, so the flag spares those the lock while no test has set one.
std::atomic<bool> read_hook_set{false};

ReadInterrupt& read_hook() {
  static ReadInterrupt h;
  return h;
}

ReadInterrupt current_read_hook() {
  if (!read_hook_set.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard lock(hook_mutex());
  return read_hook();
}

Error errno_error(int errnum) {
  return make_error(os_error_text(errnum));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closing reports the last write-back error on some file systems, so it is checked.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

std::uint64_t wall_clock_nanos() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

void sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // durability of the rename only; the file itself is already whole
  ::close(fd);
}

}  // namespace

std::string os_error_text(int errnum) {
  return std::generic_category().message(errnum);
}

std::string io_error_text(int errnum) {
  return os_error_text(errnum) + " (os error " + std::to_string(errnum) + ")";
}

namespace {

Result<std::optional<std::string>> read_regular(const std::filesystem::path& path, Links links,
                                                std::size_t max_bytes, int& failed_errno) {
  auto errno_error = [&](int e) {
    failed_errno = e;
    return make_error(os_error_text(e));
  };
  if (auto h = current_read_hook())
    if (int e = h(path)) return errno_error(e);
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  if (links == Links::Refuse) flags |= O_NOFOLLOW;
  Fd fd(::open(path.c_str(), flags));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return errno_error(errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno_error(errno);
  if (S_ISDIR(st.st_mode)) return errno_error(EISDIR);
  if (!S_ISREG(st.st_mode)) {
    failed_errno = 0;
    return make_error("not a regular file");
  }

  if (st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) > max_bytes)
    return errno_error(EFBIG);

  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error(errno);
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > max_bytes - out.size()) return errno_error(EFBIG);
    out.append(buffer, static_cast<size_t>(n));
  }
  return std::optional<std::string>(std::move(out));
}

}  // namespace

Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path,
                                                       Links links) {
  int ignored = 0;
  return read_regular(path, links, SIZE_MAX, ignored);
}

Result<std::string> read_file(const std::filesystem::path& path, Links links, int* errnum) {
  return read_file_at_most(path, SIZE_MAX, links, errnum);
}

Result<std::string> read_file_at_most(const std::filesystem::path& path, std::size_t max_bytes,
                                      Links links, int* errnum) {
  int failed = 0;
  auto r = read_regular(path, links, max_bytes, failed);
  if (errnum) *errnum = failed;
  if (!r) return make_error(r.error());
  if (!*r) {
    if (errnum) *errnum = ENOENT;
    return errno_error(ENOENT);
  }
  return std::move(**r);
}

std::optional<FileTime> modification_time(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                  static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         const WriteOptions& options) {
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  const std::string name = target.filename().string();

  std::optional<mode_t> mode = options.mode;
  if (options.keep_existing_mode) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  }

  // The clock makes the name unique across processes; O_EXCL settles the rare tie.
  std::filesystem::path temp;
  int raw = -1;
  if (options.temp_path) {
    temp = *options.temp_path;
    // The name is fixed, so anyone may have planted a hard link, a link or a FIFO there: it goes,
    // and the file is made new, never opened through what stood there.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return errno_error(errno);
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (raw < 0) return errno_error(errno);
  }
  std::uint64_t stamp = wall_clock_nanos();
  for (int attempt = 0; attempt < 64 && raw < 0; ++attempt, ++stamp) {
    temp = dir / ("." + name + "." + std::to_string(stamp) + ".tmp");
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) return errno_error(errno);
  }
  if (raw < 0) return errno_error(EEXIST);
  Fd fd(raw);
  // Held until the descriptor closes: the leftover sweep of another process leaves a locked file
  // alone. A file system without locks leaves the sweep only the file's age to go by.
  ::flock(fd.get(), LOCK_EX | LOCK_NB);

  auto fail = [&](Error e) -> Status {
    ::unlink(temp.c_str());
    return e;
  };

  if (mode && ::fchmod(fd.get(), *mode) != 0) return fail(errno_error(errno));
  const size_t half = bytes.size() / 2;
  if (auto s = write_all(fd.get(), bytes.substr(0, half)); !s) return fail(make_error(s.error()));
  if (auto h = current_hook()) {
    if (auto s = h(target); !s) return fail(make_error(s.error()));
  }
  if (auto s = write_all(fd.get(), bytes.substr(half)); !s) return fail(make_error(s.error()));
  if (::fsync(fd.get()) != 0) return fail(errno_error(errno));
  if (fd.close() != 0) return fail(errno_error(errno));
  if (options.before_rename) options.before_rename();
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno_error(errno));
  sync_directory(dir);
  return ok_status();
}

namespace {

// A writer that is still at work has touched its file within this span or holds its lock.
constexpr std::chrono::seconds kLiveWriteAge{60};

// Removes a regular file of the temporary naming that no live writer can still own.
bool remove_if_abandoned(int dir_fd, const char* name) {
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  if (modified > std::chrono::system_clock::now() - kLiveWriteAge) return false;
  // The file at the name when it was looked at, never one put there since.
  auto open_same = [&](int access) {
    int fd = ::openat(dir_fd, name, access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened {};
    if (fd >= 0 &&
        (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)) {
      ::close(fd);
      return -1;
    }
    return fd;
  };
  Fd fd(open_same(O_RDONLY));
  if (fd.get() < 0) return false;
  int lock_errno = sweep_flock(fd.get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  std::optional<Fd> writable;
  if (lock_errno == EBADF) {
    // Where flock is a byte-range lock (NFS), an exclusive one needs a file open for writing.
    writable.emplace(open_same(O_RDWR));
    if (writable->get() < 0) return false;
    lock_errno = sweep_flock(writable->get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  }
  // A file system without locks leaves only the age to go by.
  if (lock_errno != 0 && lock_errno != ENOLCK && lock_errno != EINVAL) return false;
  return ::unlinkat(dir_fd, name, 0) == 0;
}

}  // namespace

std::size_t remove_atomic_write_leftovers(const std::filesystem::path& target) {
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  const std::string prefix = "." + target.filename().string() + ".";
  constexpr std::string_view kSuffix = ".tmp";
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return 0;
  DIR* listing = ::fdopendir(dir_fd);
  if (!listing) {
    ::close(dir_fd);
    return 0;
  }
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name.size() <= prefix.size() + kSuffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(kSuffix))
      continue;
    std::string_view stamp =
        name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
    if (!std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    if (remove_if_abandoned(dir_fd, entry->d_name)) ++removed;
  }
  ::closedir(listing);
  return removed;
}

void set_write_interrupt_for_tests(WriteInterrupt h) {
  std::lock_guard lock(hook_mutex());
  hook() = std::move(h);
}

void set_sweep_lock_for_tests(SweepLock h) {
  std::lock_guard lock(hook_mutex());
  sweep_lock_hook() = std::move(h);
}

void set_read_interrupt_for_tests(ReadInterrupt h) {
  std::lock_guard lock(hook_mutex());
  read_hook_set.store(static_cast<bool>(h), std::memory_order_release);
  read_hook() = std::move(h);
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(os_error_text(errno));
    if (n == 0) return make_error("write returned no progress");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

}  // namespace zorv::files
