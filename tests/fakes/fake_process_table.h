// A process table of the test's own: processes are added by hand, signals are recorded. While it
// lives it is the table every module reads.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/process_table.h"
#include "support/fs.h"

namespace zorv::testing {

class FakeProcessTable final : public platform::process_table::ProcessTable {
 public:
  using Process = platform::process_table::Process;
  using Signal = platform::process_table::Signal;

  FakeProcessTable() { platform::process_table::set_current_for_tests(this); }
  ~FakeProcessTable() override { platform::process_table::set_current_for_tests(nullptr); }
  FakeProcessTable(const FakeProcessTable&) = delete;
  FakeProcessTable& operator=(const FakeProcessTable&) = delete;

  // Adds a process of the given user (by default the caller's) and answers its pid.
  pid_t add(std::string name, uid_t uid = ::getuid()) {
    std::lock_guard lock(mutex_);
    const pid_t pid = next_pid_++;
    processes_[pid] = Process{pid, std::move(name), uid, next_start_++};
    return pid;
  }
  // A new process of the caller's user given a pid that another one had: a later start time.
  void reuse(pid_t pid, std::string name) {
    std::lock_guard lock(mutex_);
    processes_[pid] = Process{pid, std::move(name), ::getuid(), next_start_++};
  }
  void remove(pid_t pid) {
    std::lock_guard lock(mutex_);
    processes_.erase(pid);
  }
  // The same pid under another name, or now another user's (a reused pid).
  void rename(pid_t pid, std::string name) {
    std::lock_guard lock(mutex_);
    processes_.at(pid).name = std::move(name);
  }
  void set_uid(pid_t pid, uid_t uid) {
    std::lock_guard lock(mutex_);
    processes_.at(pid).uid = uid;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    processes_.clear();
  }
  // A process that outlives SIGTERM (by default SIGTERM ends it, as SIGKILL always does).
  void ignore_term(pid_t pid) {
    std::lock_guard lock(mutex_);
    ignores_term_.insert(pid);
  }
  // A process that outlives even SIGKILL (one stuck in the kernel, say).
  void ignore_kill(pid_t pid) {
    std::lock_guard lock(mutex_);
    ignores_kill_.insert(pid);
  }
  // The next signal to `pid` fails with this errno value and leaves the process alone.
  void fail_next_signal(pid_t pid, int errnum) {
    std::lock_guard lock(mutex_);
    failures_[pid] = errnum;
  }
  std::vector<std::pair<pid_t, Signal>> signals() const {
    std::lock_guard lock(mutex_);
    return signals_;
  }

  // How many times the table was listed, by name or whole.
  int listings() const {
    std::lock_guard lock(mutex_);
    return listings_;
  }

  std::vector<Process> snapshot() const override {
    std::lock_guard lock(mutex_);
    ++listings_;
    std::vector<Process> out;
    for (const auto& [pid, process] : processes_)
      if (process.uid == ::getuid()) out.push_back(process);
    return out;
  }
  std::optional<Process> find(pid_t pid) const override {
    std::lock_guard lock(mutex_);
    auto it = processes_.find(pid);
    if (it == processes_.end() || it->second.uid != ::getuid()) return std::nullopt;
    return it->second;
  }
  Status send(pid_t pid, Signal signal) override {
    if (!find(pid)) return make_error(files::os_error_text(ESRCH));
    std::lock_guard lock(mutex_);
    signals_.emplace_back(pid, signal);
    if (auto it = failures_.find(pid); it != failures_.end()) {
      const int errnum = it->second;
      failures_.erase(it);
      return make_error(files::os_error_text(errnum));
    }
    if (signal == Signal::Kill ? !ignores_kill_.contains(pid) : !ignores_term_.contains(pid))
      processes_.erase(pid);
    return ok_status();
  }

 private:
  mutable std::mutex mutex_;
  pid_t next_pid_ = 1000;
  std::uint64_t next_start_ = 1;
  mutable int listings_ = 0;
  std::map<pid_t, Process> processes_;
  std::set<pid_t> ignores_term_;
  std::set<pid_t> ignores_kill_;
  std::map<pid_t, int> failures_;
  std::vector<std::pair<pid_t, Signal>> signals_;
};

}  // namespace zorv::testing
