// The end-user agreement gate and the remembered Full Disk Access choice.
#pragma once

namespace zorv::cross_app_consent {

// Read afresh from the data file on every call; an unreadable file has not accepted.
bool has_accepted_eula_in_data();
// Whether Safari's extension settings can be read now.
bool sync_safari_fda_access();

}  // namespace zorv::cross_app_consent
