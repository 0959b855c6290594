// A wall clock that stands still, in a time zone with a fixed offset from UTC.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "native_host/block_evaluator.h"

namespace zorv::testing {

class FixedClock final : public native_host::Clock {
 public:
  explicit FixedClock(std::chrono::system_clock::time_point now = {},
                      std::chrono::seconds utc_offset = {})
      : now_(now), offset_(utc_offset) {}

  void set_now(std::chrono::system_clock::time_point now) { now_ = now; }
  void set_now_ms(std::int64_t ms) {
    now_ = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
  }
  void fail_local_time(bool fail) { fail_ = fail; }

  std::chrono::system_clock::time_point now() const override { return now_; }

  std::optional<native_host::LocalTime> to_local(std::uint64_t seconds) const override {
    if (fail_) return std::nullopt;
    std::int64_t local = static_cast<std::int64_t>(seconds) + offset_.count();
    std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    std::int64_t into = local - days * 86400;
    native_host::LocalTime t;
    t.hour = static_cast<unsigned>(into / 3600);
    t.minute = static_cast<unsigned>(into / 60 % 60);
    t.second = static_cast<unsigned>(into % 60);
    t.weekday = static_cast<unsigned>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
    return t;
  }

 private:
  std::chrono::system_clock::time_point now_;
  std::chrono::seconds offset_;
  bool fail_ = false;
};

}  // namespace zorv::testing
