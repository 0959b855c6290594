// The browser-profile scan's result and the Firefox installation check. The scan itself belongs to
// the browser integration; until it exists every browser reads with its defaults.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zorv::profile_scan {

struct ProfileStatus {
  std::string name;
  bool isDefault = false;
  bool installed = false;
  std::optional<bool> enabled;
  std::optional<bool> privateBrowsing;
  std::optional<bool> websiteAccessAll;
  std::optional<std::string> note;
};

struct BrowserStatus {
  bool present = false;
  bool installed = false;
  std::vector<ProfileStatus> profiles;
  std::optional<std::string> error;
  std::optional<bool> duplicateExtensionsDetected;  // {"detected": ...}; absent when not examined
  bool needsFdaAccess = false;
  bool nativeHostReady = false;
};

struct ScanResult {
  BrowserStatus firefox, chrome, brave, edge, safari;
};

nlohmann::ordered_json to_json(const ProfileStatus& profile);
nlohmann::ordered_json to_json(const BrowserStatus& browser);
nlohmann::ordered_json to_json(const ScanResult& result);

// The full scan; before the agreement is accepted every browser keeps its defaults.
ScanResult scan_all();
// The onboarding variant.
ScanResult scan_for_onboarding();
// The compliance verdict of a fresh scan.
bool compliant(const ScanResult& result);

// Firefox's bundle in "/Applications" or in the home folder's "Applications".
bool firefox_app_installed();

}  // namespace zorv::profile_scan
