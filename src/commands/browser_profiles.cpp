#include "commands/browser_profiles.h"

namespace zorv::commands::browser_ext {

profile_scan::ScanResult scan_browser_profiles() {
  return profile_scan::scan();
}

// The full scan leaves Firefox's host unjudged, which would fail every running Firefox; the
// verdict takes the onboarding scan's rule for it, without writing the manifest.
bool browser_profiles_compliant() {
  auto result = profile_scan::scan();
  if (result.firefox.installed)
    result.firefox.nativeHostReady = profile_scan::firefox_native_host_ready();
  return profile_scan::compliant(result);
}

}  // namespace zorv::commands::browser_ext
