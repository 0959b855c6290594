// Whole-file reads and writes for the files we own. A write replaces the file in one rename, so a
// reader sees the old bytes or the new ones, never a mix, and a failed write leaves the old file.
#pragma once

#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace zorv::files {

// The operating system's own wording for an errno value.
std::string os_error_text(int errnum);
// As an I/O error reads where it reaches the user: "<description> (os error N)".
std::string io_error_text(int errnum);

enum class Links {
  Refuse,  // a symbolic link at the last component fails with ELOOP instead of being read through
  Follow,
};

// Writes every byte to the descriptor, retrying short writes and interruptions.
Status write_all(int fd, std::string_view bytes);

// The whole file as bytes. Only regular files are read (a planted FIFO cannot stall the caller).
// `errnum`, when given, receives the errno of a failure (EISDIR for a folder, 0 for another kind
// of file that is not regular).
Result<std::string> read_file(const std::filesystem::path& path, Links links = Links::Refuse,
                              int* errnum = nullptr);
// As read_file, but a file of more than `max_bytes` fails with EFBIG, checked before reading and
// again as it grows while being read.
Result<std::string> read_file_at_most(const std::filesystem::path& path, std::size_t max_bytes,
                                      Links links = Links::Refuse, int* errnum = nullptr);
// As read_file, but a missing file answers nothing instead of an error.
Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path,
                                                       Links links = Links::Refuse);

struct FileTime {
  std::int64_t sec = 0;
  std::int64_t nsec = 0;
  auto operator<=>(const FileTime&) const = default;
};
// The modification time (links followed), or nothing when the status cannot be read.
std::optional<FileTime> modification_time(const std::filesystem::path& path);

struct WriteOptions {
  // Permission bits set on the new file's descriptor; without them the file gets the creation
  // default (0666 less the umask).
  std::optional<mode_t> mode;
  // An existing regular file's permission bits win over `mode`.
  bool keep_existing_mode = false;
  // The temporary file's path when another program's naming is to be kept; whatever stands at
  // that name is removed first and the file is created new.
  std::optional<std::filesystem::path> temp_path = std::nullopt;
  // Called once the temporary file is whole and flushed, right before the rename.
  std::function<void()> before_rename = nullptr;
};

// Writes the bytes to a new temporary file beside `target` (".<name>.<nanoseconds>.tmp", created
// exclusively, never through a link, unless `temp_path` names it), flushes it to disk and renames
// it over `target`. On any failure the temporary file is removed and `target` is left as it was.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         const WriteOptions& options = {});

// Removes what crashed atomic writes of `target` left beside it: regular files of the temporary
// naming above, never through a link, untouched for a minute and not locked by a writer (a write
// holds its temporary file's lock), so a save running in another process is left to finish.
// Answers how many went.
std::size_t remove_atomic_write_leftovers(const std::filesystem::path& target);

// Test seam: when set, called once every atomic write has put half of its bytes into the
// temporary file; an error it answers fails that write there, as a full disk would.
using WriteInterrupt = std::function<Status(const std::filesystem::path& target)>;
void set_write_interrupt_for_tests(WriteInterrupt hook);

// Test seam: when set, stands in for flock(2) where the leftover sweep tests a file's lock.
using SweepLock = std::function<int(int fd, int operation)>;
void set_sweep_lock_for_tests(SweepLock lock);

// Test seam: when set, called before every whole-file read (read_file, read_file_if_exists); a
// non-zero errno it answers fails that read with that error, as the system would. It may block,
// to hold a reader halfway.
using ReadInterrupt = std::function<int(const std::filesystem::path& path)>;
void set_read_interrupt_for_tests(ReadInterrupt hook);

}  // namespace zorv::files
