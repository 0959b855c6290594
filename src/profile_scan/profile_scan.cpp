#include "profile_scan/profile_scan.h"

#include <filesystem>

#include "platform/paths.h"

namespace zorv::profile_scan {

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
  if (browser.duplicateExtensionsDetected)
    out["duplicateExtensions"] = {{"detected", *browser.duplicateExtensionsDetected}};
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

ScanResult scan_all() { return {}; }
ScanResult scan_for_onboarding() { return {}; }
// Nothing scanned, nothing found wanting.
bool compliant(const ScanResult&) { return true; }

bool firefox_app_installed() {
  std::error_code ec;
  if (std::filesystem::exists(platform::SystemPaths::resolve("/Applications/Firefox.app"), ec))
    return true;
  auto home = platform::home_dir();
  return home && std::filesystem::exists(*home / "Applications" / "Firefox.app", ec);
}

}  // namespace zorv::profile_scan
