#include "enforcer/enforcer.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "blocking_method/blocking_method.h"
#include "native_host/payload_cache.h"
#include "support/json.h"
#include "support/log.h"
#include "support/text.h"

namespace zorv::enforcer {
namespace {

constexpr std::string_view kLogTarget = "zorv_block_lib::enforcer";
using namespace std::chrono_literals;
using platform::process_table::Process;
using platform::process_table::ProcessTable;
using platform::process_table::Signal;

constexpr auto kTickPause = 5s;
constexpr auto kTermToKill = 10s;
// How long killed processes get to leave the table before the quit counts as failed.
constexpr auto kGoneWait = 1s;
constexpr auto kGoneStep = 100ms;
constexpr std::uint64_t kDefaultGrace = 60, kMinGrace = 5, kMaxGrace = 300;

ProcessTable& table(const EnforcerState& state) {
  return state.seams.processes ? *state.seams.processes : platform::process_table::current();
}

bool stopping(EnforcerState& state) {
  std::lock_guard lock(state.stop_mutex);
  return state.stopping;
}

// Invalid bytes become U+FFFD; only ASCII letters are folded.
std::string lossy_lower(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c);
      ++i;
      continue;
    }
    std::size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    bool valid = len > 0 && i + len <= bytes.size();
    for (std::size_t k = 1; valid && k < len; ++k)
      valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    if (valid && len == 3) {
      const auto c1 = static_cast<unsigned char>(bytes[i + 1]);
      valid = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
    } else if (valid && len == 4) {
      const auto c1 = static_cast<unsigned char>(bytes[i + 1]);
      valid = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (valid) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Only the user's own processes are ever candidates, whatever the table hands out.
std::vector<Process> matching(const std::vector<Process>& processes, BrowserKey key) {
  std::vector<Process> out;
  const uid_t me = ::getuid();
  for (const Process& p : processes)
    if (p.uid == me && name_matches(p.name, key)) out.push_back(p);
  return out;
}

const json::Json* setting(const json::Json& settings, std::string_view key) {
  if (!settings.is_object()) return nullptr;
  auto value = settings.find(key);
  return value == settings.end() ? nullptr : &*value;
}

bool profile_passes(const profile_scan::ProfileStatus& p) {
  return p.installed && p.enabled == true && p.privateBrowsing != false &&
         p.websiteAccessAll != false;
}

bool any_known_website_access(const profile_scan::BrowserStatus& status) {
  for (const auto& p : status.profiles)
    if (p.websiteAccessAll) return true;
  return false;
}

const profile_scan::ProfileStatus* default_profile(const profile_scan::BrowserStatus& status) {
  for (const auto& p : status.profiles)
    if (p.isDefault) return &p;
  return status.profiles.empty() ? nullptr : &status.profiles.front();
}

std::string_view some_bool(std::optional<bool> value) {
  return !value ? "None" : *value ? "Some(true)" : "Some(false)";
}

void emit(EnforcerState& state, std::string_view event, const nlohmann::ordered_json& payload) {
  if (state.seams.emit) state.seams.emit(event, payload);
}

void reveal(EnforcerState& state) {
  if (state.seams.reveal) state.seams.reveal();
}

void cancel_all(EnforcerState& state, bool emit_resolved) {
  for (BrowserKey key : kAllKeys) cancel_timer(state, key, emit_resolved);
}

// A countdown is due or running for a browser that fails this tick.
void timer_step(EnforcerState& state, const std::filesystem::path& data_path, BrowserKey key,
                ExtensionIssue issue) {
  std::unique_lock lock(state.mutex);
  // A pause that landed during this tick wins: no new countdown, no quit.
  if (!state.enabled) return;
  if (auto it = state.timers.find(key); it != state.timers.end()) {
    const bool passed = state.seams.now() >= it->second.deadline;
    lock.unlock();
    if (!passed) {
      emit_update(state, key);
      return;
    }
    ExtensionIssue reported = issue;
    lock.lock();
    if (!state.enabled) return;
    it = state.timers.find(key);
    if (it == state.timers.end()) return;  // dropped meanwhile: the countdown is over, not due
    reported = it->second.issue;
    state.timers.erase(it);
    lock.unlock();

    if (quit_browser(state, key)) {
      emit(state, kBrowserClosed, to_json(BrowserClosedEvent{key, reported}));
      reveal(state);
    } else if (!stopping(state)) {
      log::warn(kLogTarget, "enforcer: {} still running after SIGKILL", label(key));
    }
    return;
  }

  const std::uint64_t grace = grace_seconds(data_path);
  const Instant deadline = state.seams.now() + std::chrono::seconds(grace);
  state.timers[key] = GraceTimer{deadline, grace, issue};
  // No running countdown ends before the new one.
  for (auto& [other, timer] : state.timers) {
    if (timer.deadline < deadline) {
      timer.deadline = deadline;
      timer.total = grace;
    }
  }
  lock.unlock();
  for (BrowserKey each : kAllKeys) emit_update(state, each);
  reveal(state);
}

void loop(std::shared_ptr<EnforcerState> state) {
  for (;;) {
    state->seams.sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kTickPause));
    if (stopping(*state)) break;
    bool enabled = false;
    {
      std::lock_guard lock(state->mutex);
      enabled = state->enabled;
    }
    if (enabled) tick(*state);
  }
  std::lock_guard lock(state->stop_mutex);
  state->loop_done = true;
  state->stop_cv.notify_all();
}

}  // namespace

std::string_view label(BrowserKey key) {
  switch (key) {
    case BrowserKey::Firefox:
      return "Firefox";
    case BrowserKey::Chrome:
      return "Chrome";
    case BrowserKey::Brave:
      return "Brave";
    case BrowserKey::Edge:
      return "Edge";
    case BrowserKey::Safari:
      break;
  }
  return "Safari";
}

std::string_view process_name(BrowserKey key) {
  switch (key) {
    case BrowserKey::Firefox:
      return "firefox";
    case BrowserKey::Chrome:
      return "Google Chrome";
    case BrowserKey::Brave:
      return "Brave Browser";
    case BrowserKey::Edge:
      return "Microsoft Edge";
    case BrowserKey::Safari:
      break;
  }
  return "Safari";
}

std::optional<web_automation::SupportedBrowser> web_automation_browser(BrowserKey key) {
  using web_automation::SupportedBrowser;
  switch (key) {
    case BrowserKey::Firefox:
      return std::nullopt;
    case BrowserKey::Chrome:
      return SupportedBrowser::Chrome;
    case BrowserKey::Brave:
      return SupportedBrowser::Brave;
    case BrowserKey::Edge:
      return SupportedBrowser::Edge;
    case BrowserKey::Safari:
      break;
  }
  return SupportedBrowser::Safari;
}

std::string_view to_string(ExtensionIssue issue) {
  switch (issue) {
    case ExtensionIssue::Missing:
      return "missing";
    case ExtensionIssue::Disabled:
      return "disabled";
    case ExtensionIssue::Private:
      return "private";
    case ExtensionIssue::WebsiteAccess:
      return "websiteaccess";
    case ExtensionIssue::Access:
      return "access";
    case ExtensionIssue::Automation:
      return "automation";
    case ExtensionIssue::Unknown:
      break;
  }
  return "unknown";
}

nlohmann::ordered_json to_json(const GraceEvent& e) {
  nlohmann::ordered_json out;
  out["browser"] = label(e.browser);
  out["label"] = label(e.browser);
  out["remaining_secs"] = e.remaining_secs;
  out["total_secs"] = e.total_secs;
  out["issue"] = to_string(e.issue);
  return out;
}

nlohmann::ordered_json to_json(const ResolvedEvent& e) {
  nlohmann::ordered_json out;
  out["browser"] = label(e.browser);
  out["label"] = label(e.browser);
  return out;
}

nlohmann::ordered_json to_json(const BrowserClosedEvent& e) {
  nlohmann::ordered_json out;
  out["browser"] = label(e.browser);
  out["label"] = label(e.browser);
  out["issue"] = to_string(e.issue);
  return out;
}

void EnforcerHandle::set_enabled(bool enabled) const {
  std::lock_guard lock(state_->mutex);
  state_->enabled = enabled;
  if (!enabled) state_->timers.clear();
}

bool EnforcerHandle::enabled() const {
  std::lock_guard lock(state_->mutex);
  return state_->enabled;
}

void EnforcerHandle::stop() const {
  std::unique_lock lock(state_->stop_mutex);
  state_->stopping = true;
  state_->stop_cv.notify_all();
  state_->stop_cv.wait(lock, [this] { return state_->loop_done; });
}

EnforcerHandle start(Seams seams) {
  auto state = std::make_shared<EnforcerState>();
  state->seams = std::move(seams);
  if (!state->seams.now) state->seams.now = [] { return std::chrono::steady_clock::now(); };
  if (!state->seams.sleep) {
    std::weak_ptr<EnforcerState> weak = state;
    state->seams.sleep = [weak](std::chrono::milliseconds pause) {
      auto s = weak.lock();
      if (!s) return;
      std::unique_lock lock(s->stop_mutex);
      s->stop_cv.wait_for(lock, pause, [&] { return s->stopping; });
    };
  }
  try {
    std::thread(loop, state).detach();
  } catch (const std::system_error& error) {
    log::error(kLogTarget, "enforcer: failed to start the loop thread: {}", error.what());
    std::abort();
  }
  return EnforcerHandle(std::move(state));
}

void emit_update(EnforcerState& state, BrowserKey key) {
  GraceEvent event{key, 0, 0, ExtensionIssue::Unknown};
  {
    std::lock_guard lock(state.mutex);
    auto it = state.timers.find(key);
    if (it == state.timers.end()) return;
    const Instant now = state.seams.now();
    if (it->second.deadline > now)
      event.remaining_secs = static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::seconds>(it->second.deadline - now).count());
    event.total_secs = it->second.total;
    event.issue = it->second.issue;
  }
  emit(state, kGraceUpdate, to_json(event));
}

void cancel_timer(EnforcerState& state, BrowserKey key, bool emit_resolved) {
  bool removed = false;
  {
    std::lock_guard lock(state.mutex);
    removed = state.timers.erase(key) > 0;
  }
  if (removed && emit_resolved) emit(state, kGraceResolved, to_json(ResolvedEvent{key}));
}

// A fresh read of the table, by name: only the browsers' processes are looked at closely.
std::vector<Process> browser_processes(const ProcessTable& processes,
                                       std::optional<BrowserKey> only = std::nullopt) {
  return processes.snapshot_named([only](std::string_view name) {
    for (BrowserKey key : kAllKeys)
      if ((!only || key == *only) && name_matches(name, key)) return true;
    return false;
  });
}

bool quit_browser(EnforcerState& state, BrowserKey key) {
  ProcessTable& processes = table(state);
  for (const Process& p : matching(browser_processes(processes, key), key)) {
    if (!processes.send(p.pid, Signal::Term))
      log::warn(kLogTarget, "enforcer: SIGTERM failed for pid={} name='{}'", p.pid,
                text::debug_escape(p.name));
  }
  state.seams.sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kTermToKill));
  if (stopping(state)) return false;

  auto left = matching(browser_processes(processes, key), key);
  if (left.empty()) return true;
  for (const Process& p : left) {
    log::info(kLogTarget, "enforcer: SIGKILL pid={} name='{}'", p.pid, text::debug_escape(p.name));
    if (!processes.send(p.pid, Signal::Kill))
      log::warn(kLogTarget, "enforcer: SIGKILL failed for pid={} name='{}'", p.pid,
                text::debug_escape(p.name));
  }
  // Killed processes take a moment to leave the table.
  for (auto waited = std::chrono::milliseconds(0);; waited += kGoneStep) {
    if (matching(browser_processes(processes, key), key).empty()) return true;
    if (waited >= kGoneWait || stopping(state)) return false;
    state.seams.sleep(kGoneStep);
  }
}

void tick(EnforcerState& state) {
  const std::filesystem::path data_path = state.seams.data_path();
  if (native_host::shared_payloads().current(data_path)->blocklist.empty()) {
    cancel_all(state, true);
    return;
  }
  if (!enforcement_enabled(data_path)) {
    cancel_all(state, true);
    return;
  }

  const auto processes = browser_processes(table(state));
  std::set<BrowserKey> running;
  for (BrowserKey key : kAllKeys)
    if (!matching(processes, key).empty()) running.insert(key);
  if (running.empty()) {
    cancel_all(state, false);
    return;
  }

  const profile_scan::ScanResult scan = state.seams.scan(running);
  for (BrowserKey key : kAllKeys) {
    if (stopping(state)) return;
    if (!running.contains(key)) {
      cancel_timer(state, key, false);
      continue;
    }
    ExtensionIssue issue = ExtensionIssue::Unknown;
    if (blocking_method::method_for_key_at_path(data_path, data_key(key)) ==
        blocking_method::BlockingMethod::Extension) {
      const auto& status = profile_scan::status_of(scan, key);
      if ((key == BrowserKey::Safari && status.needsFdaAccess) || is_compliant(status)) {
        cancel_timer(state, key, true);
        continue;
      }
      issue = choose_issue(status);
      log::info(kLogTarget, "enforcer: {} non-compliant: {}", label(key), profile_details(status));
    } else {
      const auto browser = web_automation_browser(key);
      if (!browser) {
        cancel_timer(state, key, true);
        continue;
      }
      const auto remembered = state.seams.remembered_permission
                                  ? state.seams.remembered_permission(*browser)
                                  : std::nullopt;
      if (!state.seams.automation_denied(*browser, remembered)) {
        cancel_timer(state, key, true);
        continue;
      }
      log::info(kLogTarget, "enforcer: {} non-compliant: Automation permission denied", label(key));
      issue = ExtensionIssue::Automation;
    }
    timer_step(state, data_path, key, issue);
  }
}

std::uint64_t grace_seconds(const std::filesystem::path& data_path) {
  const auto settings = native_host::shared_payloads().settings(data_path);
  const json::Json* value = setting(*settings, "extensionGraceSeconds");
  if (!value) return kDefaultGrace;
  if (value->is_number_unsigned()) {
    const auto seconds = value->get<std::uint64_t>();
    return seconds < kMinGrace ? kMinGrace : seconds > kMaxGrace ? kMaxGrace : seconds;
  }
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    const auto seconds = static_cast<std::uint64_t>(value->get<std::int64_t>());
    return seconds < kMinGrace ? kMinGrace : seconds > kMaxGrace ? kMaxGrace : seconds;
  }
  return kDefaultGrace;
}

bool enforcement_enabled(const std::filesystem::path& data_path) {
  const auto settings = native_host::shared_payloads().settings(data_path);
  const json::Json* value = setting(*settings, "enforcementEnabled");
  return value && value->is_boolean() && value->get<bool>();
}

bool name_matches(std::string_view name, BrowserKey key) {
  return lossy_lower(name).ends_with(ascii_lower(process_name(key)));
}

bool is_compliant(const profile_scan::BrowserStatus& status) {
  if (any_known_website_access(status)) {
    for (const auto& p : status.profiles)
      if (!p.installed || p.enabled != true || p.privateBrowsing == false ||
          p.websiteAccessAll != true)
        return false;
    return true;
  }
  const auto* p = default_profile(status);
  return p && profile_passes(*p);
}

ExtensionIssue choose_issue(const profile_scan::BrowserStatus& status) {
  const auto& profiles = status.profiles;
  auto any = [&](auto test) {
    for (const auto& p : profiles)
      if (test(p)) return true;
    return false;
  };
  using P = profile_scan::ProfileStatus;
  if (any_known_website_access(status)) {
    if (any([](const P& p) { return !p.installed; })) return ExtensionIssue::Missing;
    if (any([](const P& p) { return p.enabled != true; })) return ExtensionIssue::Disabled;
    if (any([](const P& p) { return p.privateBrowsing == false; })) return ExtensionIssue::Private;
    if (any([](const P& p) { return p.websiteAccessAll != true; }))
      return ExtensionIssue::WebsiteAccess;
    return ExtensionIssue::Unknown;
  }
  const auto* p = default_profile(status);
  if (!p) return status.error ? ExtensionIssue::Access : ExtensionIssue::Missing;
  if (!p->installed) return ExtensionIssue::Missing;
  if (p->enabled != true) return ExtensionIssue::Disabled;
  if (p->privateBrowsing == false) return ExtensionIssue::Private;
  return ExtensionIssue::Unknown;
}

std::string profile_details(const profile_scan::BrowserStatus& status) {
  std::string out;
  for (const auto& p : status.profiles) {
    if (profile_passes(p)) continue;
    if (!out.empty()) out += "; ";
    out += fmt::format("{} installed={} enabled={} private={}", text::debug_escape(p.name),
                       p.installed, some_bool(p.enabled), some_bool(p.privateBrowsing));
    if (p.websiteAccessAll) out += fmt::format(" websiteAll={}", *p.websiteAccessAll);
  }
  return out.empty() ? "no compliant default profile" : out;
}

}  // namespace zorv::enforcer
