// The browser commands of the browser integration: the profile scans and the openers. They sit in
// the browser_ext module beside the window operations.
#pragma once

#include <string_view>

#include "profile_scan/profile_scan.h"
#include "support/result.h"

namespace zorv::commands::browser_ext {

// Blocking: the dispatcher runs them on the blocking pool.
profile_scan::ScanResult scan_browser_profiles();
bool browser_profiles_compliant();

// Not yet wired to a browser: they answer success and open nothing.
Status open_url_in_browser(std::string_view browser, std::string_view url);
Status open_browser_extension_settings(std::string_view browser);

}  // namespace zorv::commands::browser_ext
