// A Safari profile's "Extensions.plist" (XML or binary) through the scan's reader.
#include <variant>

#include "fuzz_env.h"
#include "profile_scan/profile_scan.h"
#include "support/temp_dir.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::TempDir dir;
  static const auto file = dir / "Extensions.plist";
  testing::write_file(file, std::string(fuzz::as_text(data, size)));
  auto read = profile_scan::scan_safari_extensions_plist_at(file);
  if (auto* state = std::get_if<profile_scan::SafariPlistState>(&read)) {
    if (!state->found)
      fuzz::check(!state->enabled && !state->private_browsing && !state->website_access_all,
                  "flags of an extension not found");
  } else {
    fuzz::check(!std::get<profile_scan::SafariPlistScanError>(read).note().empty(),
                "an error without a note");
  }
  return 0;
}
