// The system's Automation permission check for one target application, without a prompt. The
// descriptor for the bundle identifier and the determination are one call here: the caller only
// needs the status code. Linux has no Apple events, so its backend can never tell.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorv::platform::apple_events {

// The event is not permitted: the user refused the Automation permission.
inline constexpr std::int32_t kEventNotPermitted = -1743;
// The answer would need the user's consent: the state cannot be told without asking.
inline constexpr std::int32_t kWouldRequireUserConsent = -1744;

class AppleEvents {
 public:
  virtual ~AppleEvents() = default;
  // 0 when sending any event to the application is permitted, else the status code.
  virtual std::int32_t permission_code(std::string_view bundle_id) = 0;
};

// Answers kWouldRequireUserConsent for every application.
class LinuxAppleEvents final : public AppleEvents {
 public:
  std::int32_t permission_code(std::string_view bundle_id) override;
};

// The backend the modules use: the Linux one unless a test installed another.
AppleEvents& current();
// Test programs only; nullptr restores the Linux backend. The backend must outlive its use.
void set_current_for_tests(AppleEvents* backend);

}  // namespace zorv::platform::apple_events
