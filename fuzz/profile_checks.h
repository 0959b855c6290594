// What every browser's scan answers whatever its files hold.
#pragma once

#include <optional>

#include "fuzz_env.h"
#include "profile_scan/profile_scan.h"

namespace zorv::fuzz {

inline void check_browser(const std::optional<profile_scan::BrowserStatus>& status) {
  check(status.has_value(), "no answer with a home folder");
  for (const auto& profile : status->profiles) {
    if (!profile.installed)
      check(!profile.enabled.value_or(false), "an extension enabled where it is not installed");
  }
  // The page receives this as JSON text: every name must survive the writer.
  (void)profile_scan::to_json(*status).dump();
}

}  // namespace zorv::fuzz
