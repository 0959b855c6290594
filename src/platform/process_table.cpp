#include "platform/process_table.h"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <memory>
#include <mutex>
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

// The executable's path; links already resolved by the kernel, a " (deleted)" suffix dropped.
std::optional<fs::path> exe_path(const fs::path& proc_dir) {
  std::error_code ec;
  fs::path target = fs::read_symlink(proc_dir / "exe", ec);
  if (ec) return std::nullopt;
  std::string text = target.string();
  constexpr std::string_view kDeleted = " (deleted)";
  if (text.size() > kDeleted.size() && text.ends_with(kDeleted))
    text.resize(text.size() - kDeleted.size());
  return fs::path(text);
}

bool lies_under(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return p != path.end();
}

std::optional<Process> read_process(pid_t pid) {
  const fs::path dir = fs::path("/proc") / std::to_string(pid);
  auto status = files::read_file(dir / "status", files::Links::Follow);
  if (!status) return std::nullopt;  // ended meanwhile
  auto state = status_field(*status, "State");
  if (!state || state->empty() || state->front() == 'Z' || state->front() == 'X')
    return std::nullopt;
  auto uid_field = status_field(*status, "Uid");
  if (!uid_field) return std::nullopt;
  uid_t uid = 0;
  {
    std::string_view real = uid_field->substr(0, uid_field->find_first_of("\t "));
    auto [end, ec] = std::from_chars(real.data(), real.data() + real.size(), uid);
    if (ec != std::errc()) return std::nullopt;
  }
  if (uid != ::getuid()) return std::nullopt;

  auto comm = files::read_file(dir / "comm", files::Links::Follow);
  if (!comm) return std::nullopt;
  std::string name = std::move(*comm);
  if (!name.empty() && name.back() == '\n') name.pop_back();

  std::optional<fs::path> exe;
  const auto folder = scope();
  if (folder || name.size() == kCommCut) exe = exe_path(dir);
  if (folder && (!exe || !lies_under(*exe, *folder))) return std::nullopt;
  if (name.size() == kCommCut && exe && !exe->filename().empty()) name = exe->filename().string();
  return Process{pid, std::move(name), uid};
}

}  // namespace

std::vector<Process> ProcTable::snapshot() const {
  std::vector<Process> out;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return out;
  while (dirent* entry = ::readdir(proc.get())) {
    auto pid = parse_pid(entry->d_name);
    if (!pid) continue;
    if (auto process = read_process(*pid)) out.push_back(std::move(*process));
  }
  return out;
}

std::optional<Process> ProcTable::find(pid_t pid) const {
  if (pid <= 0) return std::nullopt;
  return read_process(pid);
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
