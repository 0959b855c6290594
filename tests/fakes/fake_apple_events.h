// Apple events whose permission answer the test sets per bundle identifier; every other target
// answers that the state cannot be told. While it lives it is the backend every module asks.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/apple_events.h"

namespace zorv::testing {

class FakeAppleEvents final : public platform::apple_events::AppleEvents {
 public:
  FakeAppleEvents() { platform::apple_events::set_current_for_tests(this); }
  ~FakeAppleEvents() override { platform::apple_events::set_current_for_tests(nullptr); }
  FakeAppleEvents(const FakeAppleEvents&) = delete;
  FakeAppleEvents& operator=(const FakeAppleEvents&) = delete;

  void set_code(const std::string& bundle_id, std::int32_t code) {
    std::lock_guard lock(mutex_);
    codes_[bundle_id] = code;
  }
  void set_codes(std::map<std::string, std::int32_t> codes) {
    std::lock_guard lock(mutex_);
    codes_ = std::move(codes);
  }
  // The bundle identifiers asked so far, oldest first.
  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

  std::int32_t permission_code(std::string_view bundle_id) override {
    std::lock_guard lock(mutex_);
    asked_.emplace_back(bundle_id);
    auto it = codes_.find(std::string(bundle_id));
    return it == codes_.end() ? platform::apple_events::kWouldRequireUserConsent : it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::int32_t> codes_;
  std::vector<std::string> asked_;
};

}  // namespace zorv::testing
