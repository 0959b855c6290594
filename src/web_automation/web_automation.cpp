#include "web_automation/web_automation.h"

#include <fmt/format.h>

#include "platform/apple_events.h"
#include "platform/paths.h"
#include "platform/process_table.h"
#include "platform/runner.h"
#include "support/log.h"
#include "support/text.h"
#include "web_automation/osascript.h"

namespace zorv::web_automation {
namespace {

constexpr std::string_view kAutomationSettingsUrl =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation";
// A launching probe for the status display at most once per browser in this many seconds.
constexpr std::int64_t kLaunchProbeQuietSecs = 19;
constexpr std::uint64_t kRecordedDenialBackoffSecs = 30;

std::mutex clock_mutex;
std::function<Instant()>& clock_slot() {
  static std::function<Instant()> clock;
  return clock;
}

// When the last launching probe for the status display started, per browser.
std::mutex IDLE_LAUNCH_PROBE_AT_mutex;
std::map<SupportedBrowser, Instant>& IDLE_LAUNCH_PROBE_AT() {
  static std::map<SupportedBrowser, Instant> map;
  return map;
}

std::string count_windows_script(SupportedBrowser browser) {
  return fmt::format("tell application \"{}\" to count windows", browser.app_name());
}

}  // namespace

std::string_view SupportedBrowser::app_name() const {
  switch (value_) {
    case SupportedBrowser::Safari:
      return "Safari";
    case SupportedBrowser::Chrome:
      return "Google Chrome";
    case SupportedBrowser::Brave:
      return "Brave Browser";
    case SupportedBrowser::Edge:
      return "Microsoft Edge";
  }
  return "Safari";
}

std::string_view SupportedBrowser::label() const {
  switch (value_) {
    case SupportedBrowser::Safari:
      return "Safari";
    case SupportedBrowser::Chrome:
      return "Chrome";
    case SupportedBrowser::Brave:
      return "Brave";
    case SupportedBrowser::Edge:
      return "Edge";
  }
  return "Safari";
}

std::string_view SupportedBrowser::bundle_id() const {
  switch (value_) {
    case SupportedBrowser::Safari:
      return "com.apple.Safari";
    case SupportedBrowser::Chrome:
      return "com.google.Chrome";
    case SupportedBrowser::Brave:
      return "com.brave.Browser";
    case SupportedBrowser::Edge:
      return "com.microsoft.edgemac";
  }
  return "com.apple.Safari";
}

std::string_view SupportedBrowser::key() const {
  switch (value_) {
    case SupportedBrowser::Safari:
      return "safari";
    case SupportedBrowser::Chrome:
      return "chrome";
    case SupportedBrowser::Brave:
      return "brave";
    case SupportedBrowser::Edge:
      return "edge";
  }
  return "safari";
}

std::string_view to_string(PermissionState state) {
  switch (state) {
    case PermissionState::Unknown:
      return "unknown";
    case PermissionState::Granted:
      return "granted";
    case PermissionState::Denied:
      return "denied";
  }
  return "unknown";
}

nlohmann::ordered_json to_json(const PermissionInfo& info) {
  nlohmann::ordered_json out;
  out["browser"] = info.browser.label();
  out["label"] = info.browser.label();
  out["state"] = to_string(info.state);
  return out;
}

Instant monotonic_now() {
  std::function<Instant()> clock;
  {
    std::lock_guard lock(clock_mutex);
    clock = clock_slot();
  }
  return clock ? clock() : std::chrono::steady_clock::now();
}

void set_monotonic_clock_for_tests(std::function<Instant()> clock) {
  std::lock_guard lock(clock_mutex);
  clock_slot() = std::move(clock);
}

// --- the shared state -----------------------------------------------------------------------

void WebAutomationHandle::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  shared_.enabled = enabled;
}

bool WebAutomationHandle::enabled() const {
  std::lock_guard lock(mutex_);
  return shared_.enabled;
}

std::vector<PermissionInfo> WebAutomationHandle::permission_status() const {
  std::lock_guard lock(mutex_);
  std::vector<PermissionInfo> list;
  for (auto browser : SupportedBrowser::ALL) {
    auto it = shared_.permissions.find(browser);
    list.push_back(
        {browser, it == shared_.permissions.end() ? PermissionState::Unknown : it->second.state});
  }
  return list;
}

void WebAutomationHandle::record_permission(SupportedBrowser browser, PermissionState state) {
  const Instant now = monotonic_now();
  std::lock_guard lock(mutex_);
  auto [it, created] = shared_.permissions.try_emplace(browser, PermissionEntry{state, now});
  it->second.state = state;
  if (state == PermissionState::Denied)
    it->second.retry_at = now + std::chrono::seconds(kRecordedDenialBackoffSecs);
}

std::optional<PermissionEntry> WebAutomationHandle::entry(SupportedBrowser browser) const {
  std::lock_guard lock(mutex_);
  auto it = shared_.permissions.find(browser);
  if (it == shared_.permissions.end()) return std::nullopt;
  return it->second;
}

void WebAutomationHandle::bind_app(platform::shell::App* app) {
  std::lock_guard lock(app_mutex_);
  app_ = app;
}

void WebAutomationHandle::release_app() {
  bind_app(nullptr);
}

bool WebAutomationHandle::with_app(const std::function<void(platform::shell::App&)>& fn) const {
  std::lock_guard lock(app_mutex_);
  if (!app_) return false;
  fn(*app_);
  return true;
}

// Answers whether the state changed.
bool store_permission(WebAutomationHandle& handle, SupportedBrowser browser, PermissionState state,
                      std::uint64_t backoff_secs) {
  const Instant now = monotonic_now();
  std::lock_guard lock(handle.mutex_);
  auto [it, created] = handle.shared_.permissions.try_emplace(
      browser, PermissionEntry{PermissionState::Unknown, now});
  const bool changed = it->second.state != state;
  it->second.state = state;
  if (state == PermissionState::Denied)
    it->second.retry_at = now + std::chrono::seconds(backoff_secs);
  return changed;
}

EventSink app_events(platform::shell::App& app) {
  return [&app](std::string_view event, const nlohmann::ordered_json& payload) {
    app.emit(event, payload);
  };
}

void set_perm_inner(const EventSink& events, WebAutomationHandle& handle, SupportedBrowser browser,
                    PermissionState state, std::uint64_t backoff_secs) {
  if (!store_permission(handle, browser, state, backoff_secs)) return;
  // Logged and sent with the lock released.
  if (state == PermissionState::Granted) {
    log::info(kLogTarget, "web_automation: {} Automation permission granted", browser.label());
    if (events) events("web-automation://permission-resolved", to_json({browser, state}));
  } else if (state == PermissionState::Denied) {
    log::info(kLogTarget, "web_automation: {} Automation permission denied", browser.label());
    if (events) events("web-automation://permission-needed", to_json({browser, state}));
  }
}

// --- finding the state out --------------------------------------------------------------------

PermissionState probe_automation_access(SupportedBrowser browser) {
  const std::string_view name = browser.app_name();
  const std::string script = fmt::format(
      "if application \"{0}\" is running then\n"
      "  tell application \"{0}\" to count windows\n"
      "  return \"ok\"\n"
      "else\n"
      "  return \"idle\"\n"
      "end if",
      name);
  const ScriptResult run = run_osascript(script);
  if (run.ok())
    return run.output->find("ok") != std::string::npos ? PermissionState::Granted
                                                       : PermissionState::Unknown;
  return run.error.is_not_authorized() ? PermissionState::Denied : PermissionState::Unknown;
}

PermissionState probe_automation_access_launching(SupportedBrowser browser) {
  const ScriptResult run = run_osascript(count_windows_script(browser));
  if (run.ok()) return PermissionState::Granted;
  return run.error.is_not_authorized() ? PermissionState::Denied : PermissionState::Unknown;
}

std::int32_t ae_permission_code(SupportedBrowser browser) {
  return platform::apple_events::current().permission_code(browser.bundle_id());
}

PermissionState resolve_permission_state_for_status(SupportedBrowser browser,
                                                    std::optional<PermissionState> cached,
                                                    bool use_probe, bool allow_launch) {
  if (use_probe) {
    const PermissionState probed = probe_automation_access(browser);
    if (probed != PermissionState::Unknown) return probed;
    return cached.value_or(PermissionState::Unknown);
  }
  if (cached == PermissionState::Denied && allow_launch) {
    const Instant now = monotonic_now();
    bool due = true;
    {
      std::lock_guard lock(IDLE_LAUNCH_PROBE_AT_mutex);
      auto& map = IDLE_LAUNCH_PROBE_AT();
      if (auto it = map.find(browser); it != map.end()) {
        const auto since = std::max<std::int64_t>(
            0, std::chrono::floor<std::chrono::seconds>(now - it->second).count());
        due = since > kLaunchProbeQuietSecs;
      }
      // Stored before probing, so a second request arriving meanwhile does not probe too.
      if (due) map[browser] = now;
    }
    if (due) {
      const PermissionState probed = probe_automation_access_launching(browser);
      if (probed != PermissionState::Unknown) return probed;
    }
  }
  switch (ae_permission_code(browser)) {
    case 0:
      return PermissionState::Granted;
    case platform::apple_events::kEventNotPermitted:
      return PermissionState::Denied;
    default:
      return cached == PermissionState::Granted ? PermissionState::Granted
                                                : PermissionState::Unknown;
  }
}

bool automation_denied_for_enforcement(SupportedBrowser browser,
                                       std::optional<PermissionState> cached, bool use_probe) {
  if (!use_probe) return ae_permission_code(browser) == platform::apple_events::kEventNotPermitted;
  switch (probe_automation_access(browser)) {
    case PermissionState::Granted:
      return false;
    case PermissionState::Denied:
      return true;
    case PermissionState::Unknown:
      break;
  }
  switch (ae_permission_code(browser)) {
    case 0:
      return false;
    case platform::apple_events::kEventNotPermitted:
      return true;
    default:
      return cached == PermissionState::Denied;
  }
}

// --- asking the user --------------------------------------------------------------------------

Status trigger_permission_prompt(SupportedBrowser browser) {
  const ScriptResult run = run_osascript(count_windows_script(browser));
  Status result = ok_status();
  if (!run.ok())
    result =
        make_error(run.error.is_not_authorized()
                       ? fmt::format("Automation permission for {} not granted", browser.label())
                       : run.error.text);
  // The prompt's own answer is the caller's; a settings pane that would not open is only noted.
  log::debug_if_failed(kLogTarget, "open Automation settings", open_automation_settings());
  return result;
}

Status open_automation_settings() {
  const platform::runner::Command command{platform::SystemPaths::resolve("/usr/bin/open").string(),
                                          {std::string(kAutomationSettingsUrl)}};
  auto started = platform::runner::start_detached(command);
  if (!started) return make_error("open Automation settings: " + started.error());
  return ok_status();
}

// --- running browsers -------------------------------------------------------------------------

std::vector<SupportedBrowser> running_supported_browsers() {
  std::vector<std::string> wanted;
  for (auto browser : SupportedBrowser::ALL)
    wanted.push_back(text::ascii_lower(browser.app_name()));
  std::vector<std::string> names;
  for (const auto& process :
       platform::process_table::current().snapshot_named([&](std::string_view name) {
         const std::string lower = text::ascii_lower(text::utf8_lossy(name));
         for (const auto& app : wanted)
           if (lower.ends_with(app)) return true;
         return false;
       }))
    names.push_back(text::ascii_lower(text::utf8_lossy(process.name)));
  std::vector<SupportedBrowser> running;
  for (std::size_t i = 0; i < wanted.size(); ++i)
    for (const auto& name : names)
      if (name.ends_with(wanted[i])) {
        running.push_back(SupportedBrowser::ALL[i]);
        break;
      }
  return running;
}

}  // namespace zorv::web_automation
