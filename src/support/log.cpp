#include "support/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <system_error>

#include "support/fs.h"

namespace zorv::log {
namespace {

struct Registry {
  std::mutex mutex;  // held while a record goes to every sink, so records never interleave
  std::vector<std::unique_ptr<Sink>> sinks;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: threads may log during exit
  return *r;
}

std::atomic<int> g_max_level{0};

int open_append(const std::filesystem::path& path, bool truncate, unsigned mode) {
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : 0);
  return ::open(path.c_str(), flags, static_cast<mode_t>(mode));
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  return "INFO";
}

std::string format_line(std::chrono::system_clock::time_point when, Level level,
                        std::string_view target, std::string_view message) {
  std::time_t secs = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}\n", tm.tm_year + 1900,
                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, target,
                     level_name(level), message);
}

FileSink::FileSink(std::filesystem::path path, std::uintmax_t cap, unsigned mode)
    : path_(std::move(path)), cap_(cap), mode_(mode) {
  fd_ = open_append(path_, false, mode_);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), path_.string());
  struct stat st {};
  if (::fstat(fd_, &st) == 0) size_ = static_cast<std::uintmax_t>(st.st_size);
  if (size_ >= cap_) reopen_empty();
}

FileSink::~FileSink() {
  if (fd_ >= 0) ::close(fd_);
}

void FileSink::reopen_empty() {
  if (fd_ >= 0) ::close(fd_);
  ::unlink(path_.c_str());
  fd_ = open_append(path_, true, mode_);
  size_ = 0;
}

void FileSink::write(std::string_view line) {
  if (size_ > 0 && size_ + line.size() > cap_) reopen_empty();
  if (fd_ < 0) return;
  (void)files::write_all(fd_, line);  // a record that cannot be written is lost
  size_ += line.size();
}

void StdoutSink::write(std::string_view line) {
  (void)files::write_all(STDOUT_FILENO, line);  // a record standard output refuses is lost
}

void attach(std::vector<std::unique_ptr<Sink>> sinks, Level max_level) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.sinks = std::move(sinks);
  g_max_level.store(r.sinks.empty() ? 0 : static_cast<int>(max_level));
}

void detach() {
  attach({});
}

bool enabled(Level level) {
  return static_cast<int>(level) <= g_max_level.load(std::memory_order_relaxed);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  std::string line = format_line(std::chrono::system_clock::now(), level, target, message);
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto& sink : r.sinks) sink->write(line);
}

}  // namespace zorv::log
