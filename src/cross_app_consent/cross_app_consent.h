// The end-user agreement gate and the remembered Full Disk Access choice.
#pragma once

#include <optional>

namespace zorv::cross_app_consent {

// Read afresh from the data file on every call; an unreadable file has not accepted.
bool has_accepted_eula_in_data();
enum class SafariFdaChoice { Granted, Revoked };
// The remembered Full Disk Access choice; nothing when none is recorded.
std::optional<SafariFdaChoice> safari_fda_choice();
// A Granted marker becomes "revoked"; anything else stays as it is.
void clear_fda_marker_on_safari_plist_denied();
// Whether Safari's default extension list can be read.
bool safari_extensions_plist_readable();
// Whether Safari's extension settings can be read now.
bool sync_safari_fda_access();

}  // namespace zorv::cross_app_consent
