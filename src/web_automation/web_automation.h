// Web automation: the four browsers it drives, their Automation permission states as it last
// saw them, the checks that find the state out, and the tab loop's handle.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/shell.h"
#include "support/result.h"

namespace zorv::web_automation {

// The log target of every source of this module.
inline constexpr std::string_view kLogTarget = "zorv_block_lib::web_automation";

// One of the four browsers web automation drives, in one byte.
class SupportedBrowser {
 public:
  enum Value : std::uint8_t { Safari, Chrome, Brave, Edge };
  // Every loop over the browsers visits them in this order.
  static const std::array<SupportedBrowser, 4> ALL;

  constexpr SupportedBrowser(Value value) : value_(value) {}
  constexpr operator Value() const { return value_; }

  // The AppleScript application: "Safari", "Google Chrome", "Brave Browser", "Microsoft Edge".
  std::string_view app_name() const;
  // "Safari", "Chrome", "Brave", "Edge": the JSON form and the short label.
  std::string_view label() const;
  // The target of the Apple Events permission check.
  std::string_view bundle_id() const;
  // "safari", "chrome", "brave", "edge": the data file's key.
  std::string_view key() const;

 private:
  Value value_;
};
inline constexpr std::array<SupportedBrowser, 4> SupportedBrowser::ALL = {
    SupportedBrowser::Safari, SupportedBrowser::Chrome, SupportedBrowser::Brave,
    SupportedBrowser::Edge};

enum class PermissionState : std::uint8_t { Unknown, Granted, Denied };
std::string_view to_string(PermissionState state);

struct PermissionInfo {
  SupportedBrowser browser;
  PermissionState state = PermissionState::Unknown;
  bool operator==(const PermissionInfo&) const = default;
};
// {"browser", "label", "state"} in this order.
nlohmann::ordered_json to_json(const PermissionInfo& info);

using Instant = std::chrono::steady_clock::time_point;
// The monotonic clock every back-off and throttle here reads; tests set their own.
Instant monotonic_now();
void set_monotonic_clock_for_tests(std::function<Instant()> clock);

struct PermissionEntry {
  PermissionState state = PermissionState::Unknown;
  // For a Denied entry the tab loop leaves the browser alone until then.
  Instant retry_at;
};

struct Shared {
  std::map<SupportedBrowser, PermissionEntry> permissions;
  bool enabled = false;
};

// The shared state of one tab loop, behind one lock. Held through a shared_ptr, so every copy
// refers to the same state. The lock is held only for a look-up or a store, never while a script
// runs, a line is logged or an event is sent.
class WebAutomationHandle {
 public:
  void set_enabled(bool enabled);
  bool enabled() const;
  // Safari, Chrome, Brave, Edge with the cached state; Unknown where nothing is cached.
  std::vector<PermissionInfo> permission_status() const;
  // Stores without comparison, line or event; Denied pushes the retry 30 seconds ahead.
  void record_permission(SupportedBrowser browser, PermissionState state);
  std::optional<PermissionEntry> entry(SupportedBrowser browser) const;

  // The application the tab loop finds the data file through and sends events to. The managed
  // state releases it when it goes with the application; the loop, which is never joined, then
  // skips every pass.
  void bind_app(platform::shell::App* app);
  void release_app();
  // Runs `fn` while the application is bound (holding only the binding's own lock); false when
  // it is gone.
  bool with_app(const std::function<void(platform::shell::App&)>& fn) const;

 private:
  friend bool store_permission(WebAutomationHandle&, SupportedBrowser, PermissionState,
                               std::uint64_t);
  mutable std::mutex mutex_;
  Shared shared_;
  mutable std::mutex app_mutex_;
  platform::shell::App* app_ = nullptr;
};

// Sends one event to every page; the tab loop and the tests give their own.
using EventSink =
    std::function<void(std::string_view event, const nlohmann::ordered_json& payload)>;
EventSink app_events(platform::shell::App& app);

// Stores a state the tab loop found and tells the page (and the log) when it changed to Granted
// or Denied. Denied always pushes the retry to now plus `backoff_secs`.
void set_perm_inner(const EventSink& events, WebAutomationHandle& handle, SupportedBrowser browser,
                    PermissionState state, std::uint64_t backoff_secs);

// The probe that never launches the browser.
PermissionState probe_automation_access(SupportedBrowser browser);
// The probe that launches the browser when it is not running.
PermissionState probe_automation_access_launching(SupportedBrowser browser);
// The system's check, never asking the user: 0 granted, -1743 denied, else cannot be told.
std::int32_t ae_permission_code(SupportedBrowser browser);

// The state to show the user. Blocking: probes and the system check.
PermissionState resolve_permission_state_for_status(SupportedBrowser browser,
                                                    std::optional<PermissionState> cached,
                                                    bool use_probe, bool allow_launch);
// Whether the enforcer should count the browser down for a refused Automation permission.
bool automation_denied_for_enforcement(SupportedBrowser browser,
                                       std::optional<PermissionState> cached, bool use_probe);

// Makes the system ask the user, then opens the Automation settings whatever the outcome.
Status trigger_permission_prompt(SupportedBrowser browser);
Status open_automation_settings();

// The browsers among the four with a running process, Safari to Edge.
std::vector<SupportedBrowser> running_supported_browsers();

// Starts a disabled tab loop that sends blocked tabs to `block_page_url`; it runs until the
// process ends.
std::shared_ptr<WebAutomationHandle> start(platform::shell::App& app, std::string block_page_url);

}  // namespace zorv::web_automation
