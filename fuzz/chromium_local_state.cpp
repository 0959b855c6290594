// Chromium's "Local State" through the browser's scan: its profile names decide which folders
// are read, so no name may lead outside the user-data folder or stop the scan.
#include "fuzz_env.h"
#include "profile_checks.h"
#include "profile_env.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& fixture = fuzz::profile_env();
  testing::write_file(fixture.env.chrome_data() / "Local State",
                      std::string(fuzz::as_text(data, size)));
  fuzz::check_browser(profile_scan::scan_chromium(profile_scan::ChromiumBrowser::Chrome));
  return 0;
}
