// Process-wide levelled logger. Each record is one line:
// "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message", in UTC.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace zorv::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

std::string_view level_name(Level level);

// The whole line including the trailing newline.
std::string format_line(std::chrono::system_clock::time_point when, Level level,
                        std::string_view target, std::string_view message);

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(std::string_view line) = 0;
};

// Appends to a file; a non-empty file that a record would push past `cap` bytes is deleted and
// started afresh, so at most one record ever exceeds the cap.
class FileSink final : public Sink {
 public:
  static constexpr std::uintmax_t kDefaultCap = 40'000;

  // Opens (creating with `mode`, less the umask) the file; one that already holds `cap` bytes or
  // more is started afresh. Never follows a link at the path. Throws std::system_error when the
  // file cannot be opened.
  explicit FileSink(std::filesystem::path path, std::uintmax_t cap = kDefaultCap,
                    unsigned mode = 0644);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void write(std::string_view line) override;
  const std::filesystem::path& path() const { return path_; }

 private:
  void reopen_empty();

  std::filesystem::path path_;
  std::uintmax_t cap_;
  unsigned mode_;
  int fd_ = -1;
  std::uintmax_t size_ = 0;
};

class StdoutSink final : public Sink {
 public:
  void write(std::string_view line) override;
};

// Replaces the sinks and the maximum level. Until the first call nothing is written.
void attach(std::vector<std::unique_ptr<Sink>> sinks, Level max_level = Level::Info);
void detach();
bool enabled(Level level);

void write(Level level, std::string_view target, std::string_view message);

template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (enabled(Level::Error))
    write(Level::Error, target, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (enabled(Level::Warn)) write(Level::Warn, target, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (enabled(Level::Info)) write(Level::Info, target, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (enabled(Level::Debug))
    write(Level::Debug, target, fmt::format(f, std::forward<Args>(args)...));
}

// For a step the caller goes on past whatever it answers: a failure is logged at Debug as
// "{step} failed: {error}".
template <typename T>
void debug_if_failed(std::string_view target, std::string_view step, const Result<T>& result) {
  if (!result) debug(target, "{} failed: {}", step, result.error());
}

}  // namespace zorv::log
