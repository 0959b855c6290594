// A Chromium profile's "Preferences": the extension's entries as the scan reads them, and the
// streaming reader that keeps only the extension's own settings.
#include <algorithm>

#include "fuzz_env.h"
#include "native_host_install/native_host_install.h"
#include "profile_checks.h"
#include "profile_env.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& fixture = fuzz::profile_env();
  static const auto ids = native_host_install::chromium_extension_ids();
  const std::string text(fuzz::as_text(data, size));

  if (auto kept = profile_scan::chromium_extension_settings(text, ids)) {
    fuzz::check(kept->is_object(), "kept settings are not an object");
    for (const auto& [id, entry] : kept->items())
      fuzz::check(std::find(ids.begin(), ids.end(), id) != ids.end(), "another extension kept");
  }

  testing::write_file(fixture.env.chrome_data() / "Default" / "Preferences", text);
  fuzz::check_browser(profile_scan::scan_chromium(profile_scan::ChromiumBrowser::Chrome));
  return 0;
}
