#include "commands/browser_profiles.h"

#include "cross_app_consent/cross_app_consent.h"

namespace zorv::commands::browser_ext {

profile_scan::ScanResult scan_browser_profiles() {
  if (!cross_app_consent::has_accepted_eula_in_data()) return {};
  return profile_scan::scan_all();
}

bool browser_profiles_compliant() { return profile_scan::compliant(scan_browser_profiles()); }

Status open_url_in_browser(std::string_view, std::string_view) { return ok_status(); }
Status open_browser_extension_settings(std::string_view) { return ok_status(); }

}  // namespace zorv::commands::browser_ext
