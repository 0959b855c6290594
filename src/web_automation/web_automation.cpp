#include "web_automation/web_automation.h"

#include <atomic>
#include <map>
#include <mutex>

#include "support/log.h"

namespace zorv::web_automation {
namespace {

constexpr std::string_view kTarget = "zorv_block_lib::web_automation";

// Stands in for the tab loop: no tab is read or redirected; only the flag and the cache live.
class IdleTabLoop final : public WebAutomationHandle {
 public:
  void set_enabled(bool enabled) override { enabled_ = enabled; }
  bool enabled() const override { return enabled_; }
  std::vector<PermissionInfo> permission_status() const override {
    std::lock_guard lock(mutex_);
    std::vector<PermissionInfo> list;
    for (auto browser : kAllBrowsers) {
      auto it = cache_.find(browser);
      list.push_back({browser, it == cache_.end() ? PermissionState::Unknown : it->second});
    }
    return list;
  }
  void record_permission(SupportedBrowser browser, PermissionState state) override {
    std::lock_guard lock(mutex_);
    cache_[browser] = state;
  }

 private:
  std::atomic<bool> enabled_{false};
  mutable std::mutex mutex_;
  std::map<SupportedBrowser, PermissionState> cache_;
};

}  // namespace

std::string_view label(SupportedBrowser browser) {
  switch (browser) {
    case SupportedBrowser::Safari: return "Safari";
    case SupportedBrowser::Chrome: return "Chrome";
    case SupportedBrowser::Brave: return "Brave";
    case SupportedBrowser::Edge: return "Edge";
  }
  return "Safari";
}

std::string_view key(SupportedBrowser browser) {
  switch (browser) {
    case SupportedBrowser::Safari: return "safari";
    case SupportedBrowser::Chrome: return "chrome";
    case SupportedBrowser::Brave: return "brave";
    case SupportedBrowser::Edge: return "edge";
  }
  return "safari";
}

std::string_view to_string(PermissionState state) {
  switch (state) {
    case PermissionState::Unknown: return "unknown";
    case PermissionState::Granted: return "granted";
    case PermissionState::Denied: return "denied";
  }
  return "unknown";
}

nlohmann::ordered_json to_json(const PermissionInfo& info) {
  nlohmann::ordered_json out;
  out["browser"] = label(info.browser);
  out["label"] = label(info.browser);
  out["state"] = to_string(info.state);
  return out;
}

std::shared_ptr<WebAutomationHandle> start(platform::shell::App&, std::string) {
  return std::make_shared<IdleTabLoop>();
}

std::set<SupportedBrowser> running_supported_browsers() { return {}; }

PermissionState resolve_permission_state_for_status(SupportedBrowser,
                                                    std::optional<PermissionState> cached, bool,
                                                    bool) {
  return cached.value_or(PermissionState::Unknown);
}

Status trigger_permission_prompt(SupportedBrowser browser) {
  log::info(kTarget, "automation prompt for {} is not available on this system", label(browser));
  return ok_status();
}

Status open_automation_settings() { return ok_status(); }

}  // namespace zorv::web_automation
