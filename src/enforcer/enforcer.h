// The enforcer: every few seconds while a website is blocked and enforcement is on, each running
// browser that cannot block is counted down, then quit. It talks to the front end only through
// its three events.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "enforcer/browser_key.h"
#include "platform/process_table.h"
#include "profile_scan/profile_scan.h"
#include "web_automation/web_automation.h"

namespace zorv::enforcer {

inline constexpr std::array<BrowserKey, 5> kAllKeys = {BrowserKey::Firefox, BrowserKey::Chrome,
                                                       BrowserKey::Brave, BrowserKey::Edge,
                                                       BrowserKey::Safari};

// "Firefox", "Chrome", ...: the event's "browser" and "label".
std::string_view label(BrowserKey key);
// The suffix a process name ends with, compared in lower case.
std::string_view process_name(BrowserKey key);
std::optional<web_automation::SupportedBrowser> web_automation_browser(BrowserKey key);

enum class ExtensionIssue {
  Missing,
  Disabled,
  Private,
  WebsiteAccess,
  Access,
  Automation,
  Unknown
};
// "missing", "disabled", "private", "websiteaccess", "access", "automation", "unknown".
std::string_view to_string(ExtensionIssue issue);

using Instant = std::chrono::steady_clock::time_point;

struct GraceTimer {
  Instant deadline;
  std::uint64_t total = 0;  // seconds
  ExtensionIssue issue = ExtensionIssue::Unknown;
};

struct GraceEvent {
  BrowserKey browser;
  std::uint64_t remaining_secs = 0;
  std::uint64_t total_secs = 0;
  ExtensionIssue issue;
};
struct ResolvedEvent {
  BrowserKey browser;
};
struct BrowserClosedEvent {
  BrowserKey browser;
  ExtensionIssue issue;
};
nlohmann::ordered_json to_json(const GraceEvent& event);
nlohmann::ordered_json to_json(const ResolvedEvent& event);
nlohmann::ordered_json to_json(const BrowserClosedEvent& event);

inline constexpr std::string_view kGraceUpdate = "enforcer://grace-update";
inline constexpr std::string_view kGraceResolved = "enforcer://grace-resolved";
inline constexpr std::string_view kBrowserClosed = "enforcer://browser-closed";

// Everything the enforcer asks of the world, so tests can run it on fakes and on a clock of their
// own.
struct Seams {
  std::function<Instant()> now;
  // Waits up to the given time; returns early once the enforcer is stopped.
  std::function<void(std::chrono::milliseconds)> sleep;
  platform::process_table::ProcessTable* processes = nullptr;  // nullptr: the current table
  std::function<std::filesystem::path()> data_path;
  std::function<profile_scan::ScanResult(const std::set<BrowserKey>&)> scan;
  // The Automation state web automation remembers for the browser, if any.
  std::function<std::optional<web_automation::PermissionState>(web_automation::SupportedBrowser)>
      remembered_permission;
  std::function<bool(web_automation::SupportedBrowser,
                     std::optional<web_automation::PermissionState>)>
      automation_denied;
  std::function<void(std::string_view, const nlohmann::ordered_json&)> emit;
  std::function<void()> reveal;
};

// Timers and the flag behind one lock, plus the stop that ends the loop.
struct EnforcerState {
  std::mutex mutex;
  std::map<BrowserKey, GraceTimer> timers;
  bool enabled = false;

  // The loop's wake-up: a stop ends any sleep at once.
  std::mutex stop_mutex;
  std::condition_variable stop_cv;
  bool stopping = false;
  bool loop_done = false;

  Seams seams;
};

// Clones share the one state.
class EnforcerHandle {
 public:
  explicit EnforcerHandle(std::shared_ptr<EnforcerState> state) : state_(std::move(state)) {}
  // False also drops every countdown, without events.
  void set_enabled(bool enabled) const;
  bool enabled() const;
  // Ends the loop and waits for its turn to finish (tests, and the application's exit).
  void stop() const;
  const std::shared_ptr<EnforcerState>& state() const { return state_; }

 private:
  std::shared_ptr<EnforcerState> state_;
};

// Starts the disabled loop on a detached thread; failing to create it ends the process.
// commands::enforcement wires the application's seams.
EnforcerHandle start(Seams seams);

// One tick, as the loop runs it.
void tick(EnforcerState& state);
void emit_update(EnforcerState& state, BrowserKey key);
void cancel_timer(EnforcerState& state, BrowserKey key, bool emit);
// Quits every process of the browser; true when none is left afterwards.
bool quit_browser(EnforcerState& state, BrowserKey key);

// The rules, public for their tables.
std::uint64_t grace_seconds(const std::filesystem::path& data_path);
bool enforcement_enabled(const std::filesystem::path& data_path);
bool name_matches(std::string_view process_name, BrowserKey key);
bool is_compliant(const profile_scan::BrowserStatus& status);
ExtensionIssue choose_issue(const profile_scan::BrowserStatus& status);
std::string profile_details(const profile_scan::BrowserStatus& status);

}  // namespace zorv::enforcer
