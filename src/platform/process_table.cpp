#include "platform/process_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "support/fs.h"

namespace zorv::platform::process_table {
namespace {

namespace fs = std::filesystem;

// The kernel keeps at most 15 bytes of the executable's name in `comm`.
constexpr std::size_t kCommCut = 15;

std::mutex scope_mutex;
std::optional<fs::path>& scope_slot() {
  static std::optional<fs::path> scope;
  return scope;
}

std::optional<fs::path> scope() {
  std::lock_guard lock(scope_mutex);
  return scope_slot();
}

std::atomic<ProcessTable*> installed{nullptr};

std::optional<pid_t> parse_pid(std::string_view digits) {
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return pid;
}

// The value after "Key:" on its line of /proc/<pid>/status.
std::optional<std::string_view> status_field(std::string_view status, std::string_view key) {
  std::size_t at = 0;
  while (at < status.size()) {
    std::size_t end = status.find('\n', at);
    if (end == std::string_view::npos) end = status.size();
    std::string_view line = status.substr(at, end - at);
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
      line.remove_prefix(key.size() + 1);
      while (!line.empty() && (line.front() == '\t' || line.front() == ' ')) line.remove_prefix(1);
      return line;
    }
    at = end + 1;
  }
  return std::nullopt;
}

// The files of one process, reached from an open /proc folder: no path walk from the root and
// no allocation per process, since a listing reads them for every process of the system.
class ProcFiles {
 public:
  ProcFiles(int proc, pid_t pid) : proc_(proc) {
    char* end = std::to_chars(path_, path_ + kDigits, pid).ptr;  // a pid_t always fits
    *end++ = '/';
    name_at_ = end;
  }

  // The whole text of a small /proc file: these files hand it all to the first read, and each
  // `buffer` here is larger than what the kernel writes for the fields read.
  std::optional<std::string_view> read(const char* file, std::span<char> buffer) {
    const int fd = ::openat(proc_, at(file), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ssize_t n;
    do n = ::read(fd, buffer.data(), buffer.size());
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n < 0) return std::nullopt;
    return std::string_view(buffer.data(), static_cast<std::size_t>(n));
  }

  // The executable's path; links already resolved by the kernel, a " (deleted)" suffix dropped.
  std::optional<std::string> exe() {
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(proc_, at("exe"), target, sizeof target);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof target) return std::nullopt;
    std::string text(target, static_cast<std::size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    if (text.size() > kDeleted.size() && text.ends_with(kDeleted))
      text.resize(text.size() - kDeleted.size());
    return text;
  }

 private:
  static constexpr std::size_t kDigits = 12;
  const char* at(const char* file) {
    const std::size_t room = sizeof path_ - static_cast<std::size_t>(name_at_ - path_) - 1;
    std::size_t length = std::strlen(file);
    if (length > room) length = room;
    std::memcpy(name_at_, file, length);
    name_at_[length] = '\0';
    return path_;
  }

  int proc_;
  char path_[kDigits + 16] = {};
  char* name_at_ = path_;
};

bool lies_under(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return p != path.end();
}

// What one listing needs to know once rather than per process.
struct Pass {
  int proc = -1;
  uid_t uid = ::getuid();
  std::optional<fs::path> folder = scope();
};

// Alive (no zombie) and of the caller's real uid.
bool listed_status(ProcFiles& files, uid_t me) {
  // The fields read come long before the end of the first kilobyte.
  char buffer[2048];
  auto status = files.read("status", buffer);
  if (!status) return false;  // ended meanwhile
  auto state = status_field(*status, "State");
  if (!state || state->empty() || state->front() == 'Z' || state->front() == 'X') return false;
  auto uid_field = status_field(*status, "Uid");
  if (!uid_field) return false;
  uid_t uid = 0;
  std::string_view real = uid_field->substr(0, uid_field->find_first_of("\t \n"));
  auto [end, ec] = std::from_chars(real.data(), real.data() + real.size(), uid);
  return ec == std::errc() && uid == me;
}

// The name by the `comm` rule, or nothing when the process ended or lies outside the test scope.
std::optional<std::string> process_name(ProcFiles& files, const Pass& pass) {
  // A kernel thread's `comm` may run to 64 bytes; a process's is at most 15.
  char buffer[128];
  auto comm = files.read("comm", buffer);
  if (!comm) return std::nullopt;
  std::string name(*comm);
  if (!name.empty() && name.back() == '\n') name.pop_back();

  std::optional<std::string> exe;
  if (pass.folder || name.size() == kCommCut) exe = files.exe();
  if (pass.folder && (!exe || !lies_under(*exe, *pass.folder))) return std::nullopt;
  if (name.size() == kCommCut && exe) {
    const fs::path path(*exe);
    if (!path.filename().empty()) name = path.filename().string();
  }
  return name;
}

// Field 22 of /proc/<pid>/stat. The name in field 2 may hold spaces and parentheses, so the
// fields are counted from its closing parenthesis, the last one of the line.
std::optional<std::uint64_t> start_time(ProcFiles& files) {
  // The name takes at most 64 bytes, and the fields up to the start time a few hundred.
  char buffer[1024];
  auto stat = files.read("stat", buffer);
  if (!stat) return std::nullopt;
  std::size_t at = stat->rfind(')');
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat->substr(at + 1);
  // Field 3 (the state) follows the parenthesis; field 22 is 19 fields later.
  for (int field = 3; field < 22; ++field) {
    const std::size_t space = rest.find(' ', 1);
    if (space == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(space);
  }
  rest.remove_prefix(1);
  std::uint64_t ticks = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), ticks);
  if (ec != std::errc() || end == rest.data()) return std::nullopt;
  return ticks;
}

// With `wanted`, the name is read first and the status only for the names wanted; without it,
// the status first, so another user's processes cost one read.
std::optional<Process> read_process(const Pass& pass, pid_t pid, const NameFilter* wanted) {
  ProcFiles files(pass.proc, pid);
  std::optional<std::string> name;
  if (wanted) {
    name = process_name(files, pass);
    if (!name || !(*wanted)(*name) || !listed_status(files, pass.uid)) return std::nullopt;
  } else {
    if (!listed_status(files, pass.uid)) return std::nullopt;
    name = process_name(files, pass);
    if (!name) return std::nullopt;
  }
  const auto started = start_time(files);
  if (!started) return std::nullopt;
  return Process{pid, std::move(*name), pass.uid, *started};
}

std::vector<Process> list(const NameFilter* wanted) {
  std::vector<Process> out;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return out;
  Pass pass;
  pass.proc = ::dirfd(proc.get());
  while (dirent* entry = ::readdir(proc.get())) {
    auto pid = parse_pid(entry->d_name);
    if (!pid) continue;
    if (auto process = read_process(pass, *pid, wanted)) out.push_back(std::move(*process));
  }
  return out;
}

}  // namespace

std::vector<Process> ProcessTable::snapshot_named(const NameFilter& wanted) const {
  std::vector<Process> out;
  for (auto& process : snapshot())
    if (wanted(process.name)) out.push_back(std::move(process));
  return out;
}

std::vector<Process> ProcTable::snapshot() const {
  return list(nullptr);
}

std::vector<Process> ProcTable::snapshot_named(const NameFilter& wanted) const {
  return list(&wanted);
}

std::optional<Process> ProcTable::find(pid_t pid) const {
  if (pid <= 0) return std::nullopt;
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return std::nullopt;
  Pass pass;
  pass.proc = proc;
  auto process = read_process(pass, pid, nullptr);
  ::close(proc);
  return process;
}

Status ProcTable::send(pid_t pid, Signal signal) {
  if (!find(pid)) return make_error(files::os_error_text(ESRCH));
  if (::kill(pid, signal == Signal::Term ? SIGTERM : SIGKILL) != 0)
    return make_error(files::os_error_text(errno));
  return ok_status();
}

ProcessTable& current() {
  static ProcTable proc;
  ProcessTable* table = installed.load();
  return table ? *table : proc;
}

void set_current_for_tests(ProcessTable* table) {
  installed.store(table);
}

void set_scope_for_tests(std::optional<fs::path> folder) {
  if (folder) {
    std::error_code ec;
    fs::path resolved = fs::canonical(*folder, ec);
    folder = ec ? fs::absolute(*folder).lexically_normal() : resolved;
  }
  std::lock_guard lock(scope_mutex);
  scope_slot() = std::move(folder);
}

}  // namespace zorv::platform::process_table
