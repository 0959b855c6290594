// The 1.x leftovers: the pending check, the launch snapshot, the clean-up commands and the version
// stamp. The elevated clean-up itself (one administrator prompt, a root script) is
// `run_elevated_migration` (elevated_migration.cpp).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "commands/data.h"
#include "platform/shell/shell.h"
#include "profile_scan/profile_scan.h"
#include "support/json.h"
#include "support/result.h"

namespace zorv::commands::migration {

// The log target of every source of this module.
inline constexpr std::string_view kLogTarget = "zorv_block_lib::commands::migration";

// 255 until the launch snapshot is taken, then 1 (leftovers at the first check) or 0.
inline std::atomic<std::uint8_t> MIGRATION_WAS_PENDING_AT_LAUNCH{255};
inline std::atomic<bool> SNAPSHOT_INIT{false};

// Configuration value inside the second marker style; it must match what 1.x wrote.
inline constexpr std::string_view kMakerWebDomain = "rarazivid.com";
inline constexpr std::string_view kHostsBackup = "/etc/hosts.zorv-backup";
inline constexpr std::string_view kHostsFile = "/etc/hosts";
// The helper's files, in the order the pending check looks at them, and its socket.
inline constexpr std::array<std::string_view, 4> kHelperFiles = {
    "/Library/LaunchDaemons/com.zorv.block.helper.plist",
    "/Library/LaunchDaemons/org.orvel.zorv-block-helper.plist",
    "/Library/PrivilegedHelperTools/com.zorv.block.helper",
    "/var/lib/zorv-block/helper-state.json",
};
inline constexpr std::string_view kHelperSocket = "/tmp/zorv-block-helper.sock";

bool migration_pending_uncached();
void ensure_launch_snapshot();
// Whether a line, trimmed, is one of the four 1.x markers.
bool hosts_text_has_marker(std::string_view hosts);
// Whether one of kHelperFiles exists under the system root (links followed).
bool helper_file_exists(std::string_view file);
bool migration_pending_sync();
bool migration_was_pending_at_launch();
bool user_came_from_v1x();
// Hosts text is taken as bytes: the markers are ASCII, other lines are kept as they are.
std::string strip_managed_sections(std::string_view hosts);
// The start-marker test as a POSIX extended regular expression over the bytes of one line (C
// locale), for the root script: it matches exactly the lines the strip drops as a start marker.
std::string start_marker_pattern();
// A real "localhost" entry: a line that, cut at its first "#", holds two or more fields and
// "localhost" exactly as a field after the first.
bool has_localhost_entry(std::string_view hosts);
std::optional<json::Json> read_data(const std::filesystem::path& data_file);
void purge_legacy_backups_sync(const std::optional<std::filesystem::path>& folder = std::nullopt);

struct ElevatedOutcome {
  bool migrated = false;
  bool cancelled = false;
};
// Blocks until the prompt is answered and the clean-up has ended. The hosts copy goes to
// "backups" in `folder`, or beside the data file without one.
ElevatedOutcome run_elevated_migration(const std::optional<std::filesystem::path>& folder);
// The root script before its paths are filled in.
std::string_view root_script_template();

// How a clean-up started by a command went.
struct CleanUpResult {
  bool complete = false;  // nothing was pending, or the run migrated and nothing is left
  bool cancelled = false;
};
// Runs the clean-up without a folder while it is pending, then checks for residue.
CleanUpResult clean_up_when_pending();

// Sets "migrationRanAtVersion" and "migrationRanAt" in "settings"; failures are logged.
void stamp_version(const data::AppDataDirResolver& app, std::string_view version);

bool run_upgrade_migration(platform::shell::App& app);
bool strip_hosts_markers();
bool uninstall_legacy_helper();
bool strip_hosts_markers_sync();
bool uninstall_legacy_helper_sync();

struct OnboardingState {
  bool migrated_this_launch = false;
  bool migration_pending = false;
  bool show_upgrade_welcome = false;
  bool extension_compliant = false;
  profile_scan::ScanResult browsers;
};
nlohmann::ordered_json to_json(const OnboardingState& state);
// Blocking (the browser scan): the dispatcher runs it on the blocking pool.
OnboardingState onboarding_state(platform::shell::App& app);

}  // namespace zorv::commands::migration
