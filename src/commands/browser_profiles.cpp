#include "commands/browser_profiles.h"

#include "cross_app_consent/cross_app_consent.h"

namespace zorv::commands::browser_ext {

profile_scan::ScanResult scan_browser_profiles() {
  if (!cross_app_consent::has_accepted_eula_in_data()) return {};
  return profile_scan::scan_all();
}

bool browser_profiles_compliant() { return profile_scan::compliant(scan_browser_profiles()); }

}  // namespace zorv::commands::browser_ext
