// Web automation's monotonic clock, moved by hand while the object lives.
#pragma once

#include <chrono>
#include <mutex>

#include "web_automation/web_automation.h"

namespace zorv::testing {

class ManualMonotonicClock {
 public:
  ManualMonotonicClock() {
    web_automation::set_monotonic_clock_for_tests([this] { return now(); });
  }
  ~ManualMonotonicClock() { web_automation::set_monotonic_clock_for_tests({}); }
  ManualMonotonicClock(const ManualMonotonicClock&) = delete;
  ManualMonotonicClock& operator=(const ManualMonotonicClock&) = delete;

  web_automation::Instant now() const {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void advance(std::chrono::milliseconds by) {
    std::lock_guard lock(mutex_);
    now_ += by;
  }

 private:
  mutable std::mutex mutex_;
  web_automation::Instant now_ = web_automation::Instant() + std::chrono::hours(1000);
};

}  // namespace zorv::testing
