#include "profile_scan/profile_scan.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

#include "blocking_method/blocking_method.h"
#include "cross_app_consent/cross_app_consent.h"
#include "enforcer/browser_key.h"
#include "native_host_install/native_host_install.h"
#include "platform/paths.h"
#include "platform/process_table.h"
#include "support/log.h"
#include "support/text.h"

namespace zorv::profile_scan {

std::string debug_string(const SafariDuplicateExtensions& value) {
  return std::string("SafariDuplicateExtensions { detected: ") +
         (value.detected ? "true" : "false") + " }";
}

std::string debug_string(const std::optional<SafariDuplicateExtensions>& value) {
  return value ? "Some(" + debug_string(*value) + ")" : "None";
}

nlohmann::ordered_json to_json(const ProfileStatus& profile) {
  nlohmann::ordered_json out;
  out["name"] = profile.name;
  out["isDefault"] = profile.isDefault;
  out["installed"] = profile.installed;
  out["enabled"] = profile.enabled ? nlohmann::ordered_json(*profile.enabled) : nullptr;
  out["privateBrowsing"] =
      profile.privateBrowsing ? nlohmann::ordered_json(*profile.privateBrowsing) : nullptr;
  if (profile.websiteAccessAll) out["websiteAccessAll"] = *profile.websiteAccessAll;
  if (profile.note) out["note"] = *profile.note;
  return out;
}

nlohmann::ordered_json to_json(const BrowserStatus& browser) {
  nlohmann::ordered_json out;
  out["present"] = browser.present;
  out["installed"] = browser.installed;
  out["profiles"] = nlohmann::ordered_json::array();
  for (const auto& profile : browser.profiles) out["profiles"].push_back(to_json(profile));
  if (browser.error) out["error"] = *browser.error;
  if (browser.duplicateExtensions)
    out["duplicateExtensions"] = {{"detected", browser.duplicateExtensions->detected}};
  out["needsFdaAccess"] = browser.needsFdaAccess;
  out["nativeHostReady"] = browser.nativeHostReady;
  return out;
}

nlohmann::ordered_json to_json(const ScanResult& result) {
  nlohmann::ordered_json out;
  out["firefox"] = to_json(result.firefox);
  out["chrome"] = to_json(result.chrome);
  out["brave"] = to_json(result.brave);
  out["edge"] = to_json(result.edge);
  out["safari"] = to_json(result.safari);
  return out;
}

namespace {

// Equal length and equal bytes once A to Z are lower case; nothing else folds.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

const ProfileStatus* default_profile(const BrowserStatus& browser) {
  for (const auto& profile : browser.profiles)
    if (profile.isDefault) return &profile;
  return browser.profiles.empty() ? nullptr : &browser.profiles.front();
}

bool passes_default_test(const ProfileStatus* profile) {
  return profile && profile->installed && profile->enabled == true &&
         profile->privateBrowsing == true && profile->websiteAccessAll != false;
}

bool safari_passes(const BrowserStatus& safari) {
  if (safari.profiles.empty()) return false;
  for (const auto& p : safari.profiles)
    if (!p.installed || p.enabled != true || p.privateBrowsing == false ||
        p.websiteAccessAll == false)
      return false;
  return true;
}

thread_local ProcessListing* t_listing = nullptr;

// Every name a scan asks about.
const std::vector<std::string_view>& scan_process_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out{"firefox", "firefox-bin", "Safari"};
    for (auto browser : {ChromiumBrowser::Chrome, ChromiumBrowser::Brave, ChromiumBrowser::Edge})
      for (auto name : constants(browser).process_names) out.push_back(name);
    return out;
  }();
  return names;
}

bool any_same_name(std::string_view name, const std::vector<std::string_view>& names) {
  for (auto wanted : names)
    if (same_name(name, wanted)) return true;
  return false;
}

}  // namespace

ProcessListing::ProcessListing() {
  if (t_listing) return;
  t_listing = this;
  owner_ = true;
}

ProcessListing::~ProcessListing() {
  if (owner_) t_listing = nullptr;
}

const std::vector<std::string>& ProcessListing::names() {
  if (!names_) {
    names_.emplace();
    for (const auto& process :
         platform::process_table::current().snapshot_named([](std::string_view raw) {
           return any_same_name(text::utf8_lossy(raw), scan_process_names());
         }))
      names_->push_back(text::utf8_lossy(process.name));
  }
  return *names_;
}

bool is_process_running(const std::vector<std::string_view>& names) {
  const auto& known = scan_process_names();
  const bool listed = t_listing && std::all_of(names.begin(), names.end(), [&](auto name) {
                        return std::find(known.begin(), known.end(), name) != known.end();
                      });
  if (listed) {
    for (const auto& name : t_listing->names())
      if (any_same_name(name, names)) return true;
    return false;
  }
  return !platform::process_table::current()
              .snapshot_named(
                  [&](std::string_view raw) { return any_same_name(text::utf8_lossy(raw), names); })
              .empty();
}

bool compliant(const ScanResult& result) {
  for (const BrowserStatus* chromium : {&result.chrome, &result.brave, &result.edge})
    if (chromium->present && !passes_default_test(default_profile(*chromium))) return false;
  if (result.firefox.present &&
      !(passes_default_test(default_profile(result.firefox)) && result.firefox.nativeHostReady))
    return false;
  if (result.safari.present && !safari_passes(result.safari)) return false;
  return true;
}

bool firefox_app_installed() {
  std::error_code ec;
  if (std::filesystem::exists(platform::SystemPaths::resolve("/Applications/Firefox.app"), ec))
    return true;
  auto home = platform::home_dir();
  return home && std::filesystem::exists(*home / "Applications" / "Firefox.app", ec);
}

namespace {

using enforcer::BrowserKey;

bool gate_open() {
  if (cross_app_consent::has_accepted_eula_in_data()) return true;
  log::info(kLogTarget, "tcc-probe: profile_scan deferred — onboarding not complete");
  return false;
}

constexpr std::pair<BrowserKey, ChromiumBrowser> kChromium[] = {
    {BrowserKey::Chrome, ChromiumBrowser::Chrome},
    {BrowserKey::Brave, ChromiumBrowser::Brave},
    {BrowserKey::Edge, ChromiumBrowser::Edge}};

// The gate, then each browser read in full or left at its defaults, in the fixed order.
ScanResult common_scan(const std::function<bool(BrowserKey)>& read_in_full) {
  ProcessListing listing;
  ScanResult out;
  if (!gate_open()) return out;
  if (read_in_full(BrowserKey::Firefox)) out.firefox = scan_firefox().value_or(BrowserStatus{});
  for (auto [key, browser] : kChromium)
    if (read_in_full(key)) status_of(out, key) = scan_chromium(browser).value_or(BrowserStatus{});
  if (read_in_full(BrowserKey::Safari)) out.safari = scan_safari();
  return out;
}

bool safari_app_installed() {
  std::error_code ec;
  if (std::filesystem::exists(platform::SystemPaths::resolve("/Applications/Safari.app"), ec))
    return true;
  auto home = platform::home_dir();
  return home && std::filesystem::exists(*home / "Applications" / "Safari.app", ec);
}

}  // namespace

const BrowserStatus& status_of(const ScanResult& result, BrowserKey key) {
  switch (key) {
    case BrowserKey::Firefox:
      return result.firefox;
    case BrowserKey::Chrome:
      return result.chrome;
    case BrowserKey::Brave:
      return result.brave;
    case BrowserKey::Edge:
      return result.edge;
    case BrowserKey::Safari:
      break;
  }
  return result.safari;
}

BrowserStatus& status_of(ScanResult& result, BrowserKey key) {
  return const_cast<BrowserStatus&>(status_of(std::as_const(result), key));
}

bool firefox_native_host_ready() {
  auto exe = native_host_install::current_binary_path();
  return exe && !native_host_install::manifest_needs_update(
                    native_host_install::BrowserTarget::Firefox, *exe);
}

ScanResult scan() {
  return common_scan([](BrowserKey) { return true; });
}

ScanResult scan_filter(const std::set<BrowserKey>& running,
                       const commands::data::AppDataDirResolver& app) {
  return common_scan([&](BrowserKey key) {
    if (!running.contains(key)) return false;
    if (key == BrowserKey::Firefox) return true;
    auto path = commands::data::canonical_data_path(app);
    return path && blocking_method::method_for_key_at_path(*path, enforcer::data_key(key)) ==
                       blocking_method::BlockingMethod::Extension;
  });
}

ScanResult scan_for_onboarding() {
  if (!gate_open()) return {};
  ProcessListing listing;
  const auto data_file = commands::data::canonical_data_path_static();
  auto on_extension = [&](BrowserKey key) {
    return blocking_method::method_for_key_at_path(data_file, enforcer::data_key(key)) ==
           blocking_method::BlockingMethod::Extension;
  };
  ScanResult out =
      common_scan([&](BrowserKey key) { return key == BrowserKey::Firefox || on_extension(key); });

  for (auto [key, browser] : kChromium) {
    if (on_extension(key)) continue;
    BrowserStatus light;
    light.present = is_process_running(constants(browser).process_names);
    light.installed = app_installed(browser);
    status_of(out, key) = std::move(light);
  }
  if (!on_extension(BrowserKey::Safari)) {
    BrowserStatus light;
    light.present = is_process_running({"Safari"});
    light.installed = safari_app_installed();
    out.safari = std::move(light);
  }

  if (out.firefox.installed) {
    if (auto synced = native_host_install::sync_firefox_native_host(false); !synced)
      log::warn(kLogTarget, "native-host sync for firefox during onboarding scan failed: {}",
                synced.error());
    out.firefox.nativeHostReady = firefox_native_host_ready();
  }
  return out;
}

}  // namespace zorv::profile_scan
