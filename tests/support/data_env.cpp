#include "support/data_env.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "app_group/app_group.h"
#include "platform/paths.h"

namespace zorv::testing {

DataEnv::DataEnv() {
  if (const char* h = std::getenv("HOME")) old_home_ = h;
  std::filesystem::create_directories(home());
  ::setenv("HOME", home().c_str(), 1);
  std::filesystem::create_directories(tmp_ / "root");
  platform::SystemPaths::set_root_for_tests(tmp_ / "root");
  app_group::reset_group_dir_for_tests();
}

DataEnv::~DataEnv() {
  platform::SystemPaths::set_root_for_tests("/");
  if (old_home_)
    ::setenv("HOME", old_home_->c_str(), 1);
  else
    ::unsetenv("HOME");
  app_group::reset_group_dir_for_tests();
}

struct LogCapture::Shared {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

LogCapture::LogCapture() : shared_(std::make_shared<Shared>()) {
  struct Sink final : log::Sink {
    explicit Sink(std::shared_ptr<LogCapture::Shared> s) : s(std::move(s)) {}
    void write(std::string_view line) override {
      std::lock_guard lock(s->mutex);
      s->lines.emplace_back(line);
    }
    std::shared_ptr<LogCapture::Shared> s;
  };
  std::vector<std::unique_ptr<log::Sink>> sinks;
  sinks.push_back(std::make_unique<Sink>(shared_));
  log::attach(std::move(sinks), log::Level::Debug);
}

LogCapture::~LogCapture() {
  log::detach();
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->lines;
}

bool LogCapture::contains(const std::string& fragment) const {
  auto all = lines();
  return std::any_of(all.begin(), all.end(),
                     [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

int LogCapture::count(std::string_view level, std::string_view message) const {
  const std::string tail = "[" + std::string(level) + "] " + std::string(message) + "\n";
  auto all = lines();
  return static_cast<int>(std::count_if(all.begin(), all.end(),
                                        [&](const std::string& l) { return l.ends_with(tail); }));
}

void set_mtime(const std::filesystem::path& path, long sec, long nsec) {
  timespec times[2] = {{0, UTIME_OMIT}, {sec, nsec}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    throw std::runtime_error("utimensat failed");
}

unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace zorv::testing
