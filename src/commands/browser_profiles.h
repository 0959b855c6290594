// The browser commands of the browser integration: the profile scans (the openers are in
// browser_open.h). They sit in the browser_ext module beside the window operations.
#pragma once

#include <string_view>

#include "profile_scan/profile_scan.h"
#include "support/result.h"

namespace zorv::commands::browser_ext {

// Blocking: the dispatcher runs them on the blocking pool.
profile_scan::ScanResult scan_browser_profiles();
bool browser_profiles_compliant();

}  // namespace zorv::commands::browser_ext
