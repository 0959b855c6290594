#include "platform/apple_events.h"

#include <atomic>

namespace zorv::platform::apple_events {
namespace {

std::atomic<AppleEvents*> installed{nullptr};

}  // namespace

std::int32_t LinuxAppleEvents::permission_code(std::string_view) {
  return kWouldRequireUserConsent;
}

AppleEvents& current() {
  static LinuxAppleEvents linux_backend;
  AppleEvents* backend = installed.load();
  return backend ? *backend : linux_backend;
}

void set_current_for_tests(AppleEvents* backend) {
  installed.store(backend);
}

}  // namespace zorv::platform::apple_events
