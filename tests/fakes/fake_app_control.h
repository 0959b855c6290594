// Running-application objects of the test's own: every call is recorded, and the class, the
// look-up, activation and terminate can be told to fail. Terminate sends SIGTERM through the
// current process table, as the real one does. While it lives it is the one every module uses.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/app_control.h"
#include "platform/process_table.h"

namespace zorv::testing {

class FakeAppControl final : public platform::app_control::AppControl {
 public:
  using RunningApp = platform::app_control::RunningApp;
  struct CallRecord {
    std::string op;  // "class", "lookup", "activate", "terminate"
    pid_t pid = 0;
    unsigned options = 0;
    bool operator==(const CallRecord&) const = default;
  };

  FakeAppControl() { platform::app_control::set_current_for_tests(this); }
  ~FakeAppControl() override { platform::app_control::set_current_for_tests(nullptr); }
  FakeAppControl(const FakeAppControl&) = delete;
  FakeAppControl& operator=(const FakeAppControl&) = delete;

  void set_class_missing(bool missing) {
    with_lock([&] { class_missing_ = missing; });
  }
  void set_lookup_nil(bool nil) {
    with_lock([&] { lookup_nil_ = nil; });
  }
  void set_activate_answer(bool answer) {
    with_lock([&] { activate_answer_ = answer; });
  }
  void set_terminate_answer(bool answer) {
    with_lock([&] { terminate_answer_ = answer; });
  }

  std::vector<CallRecord> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The pids of one kind of call, in order.
  std::vector<pid_t> pids(const std::string& op) const {
    std::lock_guard lock(mutex_);
    std::vector<pid_t> out;
    for (const auto& c : calls_)
      if (c.op == op) out.push_back(c.pid);
    return out;
  }
  void clear_calls() {
    with_lock([&] { calls_.clear(); });
  }

  bool class_present() override {
    std::lock_guard lock(mutex_);
    calls_.push_back({"class", 0, 0});
    return !class_missing_;
  }
  std::optional<RunningApp> running_application(pid_t pid) override {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({"lookup", pid, 0});
      if (lookup_nil_) return std::nullopt;
    }
    if (!platform::process_table::current().find(pid)) return std::nullopt;
    return RunningApp{pid};
  }
  bool activate(const RunningApp& app, unsigned options) override {
    std::lock_guard lock(mutex_);
    calls_.push_back({"activate", app.pid, options});
    return activate_answer_;
  }
  bool terminate(const RunningApp& app) override {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({"terminate", app.pid, 0});
      if (!terminate_answer_) return false;
    }
    return platform::process_table::current()
        .send(app.pid, platform::process_table::Signal::Term)
        .ok();
  }

 private:
  template <typename F>
  void with_lock(F f) {
    std::lock_guard lock(mutex_);
    f();
  }

  mutable std::mutex mutex_;
  bool class_missing_ = false;
  bool lookup_nil_ = false;
  bool activate_answer_ = true;
  bool terminate_answer_ = true;
  std::vector<CallRecord> calls_;
};

}  // namespace zorv::testing
