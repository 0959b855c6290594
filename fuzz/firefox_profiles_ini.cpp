// Firefox's "profiles.ini" through the browser's scan.
#include "fuzz_env.h"
#include "profile_checks.h"
#include "profile_env.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& fixture = fuzz::profile_env();
  testing::write_file(fixture.env.firefox_data() / "profiles.ini",
                      std::string(fuzz::as_text(data, size)));
  fuzz::check_browser(profile_scan::scan_firefox());
  return 0;
}
