// The end-user agreement gate and the remembered Full Disk Access choice. Both are read from disk
// at every call and never cached, so another thread's or process's change counts at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zorv::cross_app_consent {

// Read afresh from the data file on every call; an unreadable file has not accepted.
bool has_accepted_eula_in_data();
// The gate as the background starts ask it: the same answer, with an Info line when it defers.
bool has_accepted_eula_logged();

enum class SafariFdaChoice { Granted, Revoked };

// "safari-fda-onboarded.v1" in our Application Support folder; nothing without that folder.
std::optional<std::filesystem::path> safari_fda_marker_path();
// Nothing when no choice is recorded (missing, unreadable or unknown marker).
std::optional<SafariFdaChoice> safari_fda_choice();
void mark_safari_fda_granted();
// A refused read of Safari's settings turns a Granted marker into "revoked"; nothing else changes.
void clear_fda_marker_on_safari_plist_denied();
// Whether Safari's default extension property list can be read whole now.
bool safari_extensions_plist_readable();
// Downgrades a Granted marker the probe contradicts, then answers a fresh probe.
bool sync_safari_fda_access();
// "granted", "revoked" or "" for the diagnostics report.
std::string safari_fda_onboarding_choice_label();

}  // namespace zorv::cross_app_consent
