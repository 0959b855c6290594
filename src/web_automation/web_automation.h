// What the commands use of web automation: the four browsers, the Automation permission states,
// the tab loop's handle and the permission checks. The tab loop and the Apple Events checks belong
// to web automation itself; until they exist, `start` hands out a handle whose loop does nothing
// and the checks know no more than "unknown".
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/shell.h"
#include "support/result.h"

namespace zorv::web_automation {

enum class SupportedBrowser : unsigned char { Safari, Chrome, Brave, Edge };
inline constexpr std::array<SupportedBrowser, 4> kAllBrowsers = {
    SupportedBrowser::Safari, SupportedBrowser::Chrome, SupportedBrowser::Brave,
    SupportedBrowser::Edge};

// "Safari", "Chrome", "Brave", "Edge": the JSON form and the short label.
std::string_view label(SupportedBrowser browser);
// "safari", "chrome", "brave", "edge": the data file's key.
std::string_view key(SupportedBrowser browser);

enum class PermissionState { Unknown, Granted, Denied };
std::string_view to_string(PermissionState state);

struct PermissionInfo {
  SupportedBrowser browser;
  PermissionState state = PermissionState::Unknown;
};
// {"browser", "label", "state"} in this order.
nlohmann::ordered_json to_json(const PermissionInfo& info);

class WebAutomationHandle {
 public:
  virtual ~WebAutomationHandle() = default;
  virtual void set_enabled(bool enabled) = 0;
  virtual bool enabled() const = 0;
  // The cached state of each browser, Safari to Edge; unknown where nothing is cached.
  virtual std::vector<PermissionInfo> permission_status() const = 0;
  virtual void record_permission(SupportedBrowser browser, PermissionState state) = 0;
};

// Starts a disabled tab loop that sends blocked tabs to `block_page_url`.
std::shared_ptr<WebAutomationHandle> start(platform::shell::App& app, std::string block_page_url);

std::set<SupportedBrowser> running_supported_browsers();
PermissionState resolve_permission_state_for_status(SupportedBrowser browser,
                                                    std::optional<PermissionState> cached,
                                                    bool use_probe, bool allow_launch);
// The system's Automation prompt for the browser.
Status trigger_permission_prompt(SupportedBrowser browser);
Status open_automation_settings();

}  // namespace zorv::web_automation
