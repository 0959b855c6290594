// Stand-ins until the Full Disk Access marker lands: no choice recorded, nothing readable.
#include "cross_app_consent/cross_app_consent.h"

namespace zorv::cross_app_consent {

std::optional<SafariFdaChoice> safari_fda_choice() {
  return std::nullopt;
}
void clear_fda_marker_on_safari_plist_denied() {}
bool safari_extensions_plist_readable() {
  return false;
}

}  // namespace zorv::cross_app_consent
