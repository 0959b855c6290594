// The 1.x leftovers: the pending check, the launch snapshot, the clean-up commands and the version
// stamp. The elevated clean-up itself (one administrator prompt, a root script) is reached
// through `run_elevated_migration`; until it is built that asks nobody and migrates nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/data.h"
#include "platform/shell/shell.h"
#include "profile_scan/profile_scan.h"
#include "support/json.h"
#include "support/result.h"

namespace zorv::commands::migration {

// 255 until the launch snapshot is taken, then 1 (leftovers at the first check) or 0.
inline std::atomic<std::uint8_t> MIGRATION_WAS_PENDING_AT_LAUNCH{255};
inline std::atomic<bool> SNAPSHOT_INIT{false};

// Configuration value inside the second marker style; it must match what 1.x wrote.
inline constexpr std::string_view kMakerWebDomain = "rarazivid.com";
inline constexpr std::string_view kHostsBackup = "/etc/hosts.zorv-backup";

bool migration_pending_uncached();
void ensure_launch_snapshot();
bool migration_pending_sync();
bool migration_was_pending_at_launch();
bool user_came_from_v1x();
std::string strip_managed_sections(std::string_view hosts);
std::optional<json::Json> read_data(const std::filesystem::path& data_file);
void purge_legacy_backups_sync(const std::optional<std::filesystem::path>& folder = std::nullopt);

struct ElevatedOutcome {
  bool migrated = false;
  bool cancelled = false;
};
// Blocks until the prompt is answered and the clean-up has ended.
ElevatedOutcome run_elevated_migration(const std::optional<std::filesystem::path>& folder);
// Test programs script the clean-up; nothing else calls this.
using ElevatedMigration =
    std::function<ElevatedOutcome(const std::optional<std::filesystem::path>& folder)>;
void set_elevated_migration_for_tests(ElevatedMigration migration);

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
