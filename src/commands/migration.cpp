#include "commands/migration.h"

#include <fmt/format.h>

#include "commands/data.h"
#include "commands/setting_edit.h"
#include "platform/paths.h"
#include "support/fs.h"
#include "support/identity.h"
#include "support/log.h"
#include "support/text.h"

namespace zorv::commands::migration {
namespace {

const std::string& start_marker_second() {
  static const std::string marker = fmt::format("# === BEGIN ZORV BLOCK ({}) ===", kMakerWebDomain);
  return marker;
}
const std::string& end_marker_second() {
  static const std::string marker = fmt::format("# === END ZORV BLOCK ({}) ===", kMakerWebDomain);
  return marker;
}

bool is_start_marker(std::string_view line) {
  const std::string t = text::trim(line);
  return t == "# Zorv Block Start" || t == start_marker_second();
}
bool is_end_marker(std::string_view line) {
  const std::string t = text::trim(line);
  return t == "# Zorv Block End" || t == end_marker_second();
}

// What text::trim removes beyond ASCII white space: Unicode White_Space, as UTF-8.
constexpr std::string_view kWideSpaces[] = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001",
                                            "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                            "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
                                            "\u2029", "\u202F", "\u205F", "\u3000"};

// A lone "]" or "}" is literal, and a backslash before it is undefined.
std::string ere_escaped(std::string_view literal) {
  std::string out;
  for (char c : literal) {
    if (std::string_view("\\.[()*+?{|^$").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

bool exists_following(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

bool is_field_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool line_has_localhost_entry(std::string_view line) {
  line = line.substr(0, line.find('#'));
  std::size_t field = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_field_space(line[i])) ++i;
    if (i == line.size()) break;
    std::size_t start = i;
    while (i < line.size() && !is_field_space(line[i])) ++i;
    if (field++ > 0 && line.substr(start, i - start) == "localhost") return true;
  }
  return false;
}

bool run_when_pending(bool nothing_pending_answer) {
  ensure_launch_snapshot();
  if (!migration_pending_uncached()) return nothing_pending_answer;
  return run_elevated_migration(std::nullopt).migrated;
}

}  // namespace

bool migration_pending_uncached() {
  // Bytes, not UTF-8 text: a Latin-1 comment must not hide the markers.
  auto hosts = files::read_file(platform::SystemPaths::resolve(kHostsFile), files::Links::Follow);
  if (hosts) {
    if (hosts_text_has_marker(*hosts)) return true;
  }
  for (auto file : kHelperFiles)
    if (helper_file_exists(file)) return true;
  return false;
}

bool hosts_text_has_marker(std::string_view hosts) {
  for (auto line : text::split_lines(hosts))
    if (is_start_marker(line) || is_end_marker(line)) return true;
  return false;
}

bool helper_file_exists(std::string_view file) {
  return exists_following(platform::SystemPaths::resolve(file));
}

void ensure_launch_snapshot() {
  if (SNAPSHOT_INIT.load()) return;
  std::uint8_t expected = 255;
  MIGRATION_WAS_PENDING_AT_LAUNCH.compare_exchange_strong(expected,
                                                          migration_pending_uncached() ? 1 : 0);
  SNAPSHOT_INIT.store(true);
}

bool migration_pending_sync() {
  ensure_launch_snapshot();
  return migration_pending_uncached();
}

bool migration_was_pending_at_launch() {
  ensure_launch_snapshot();
  return MIGRATION_WAS_PENDING_AT_LAUNCH.load() == 1;
}

bool user_came_from_v1x() {
  return exists_following(platform::SystemPaths::resolve(kHostsBackup));
}

std::string strip_managed_sections(std::string_view hosts) {
  std::string out;
  bool inside = false;
  for (auto line : text::split_lines(hosts)) {
    if (is_start_marker(line)) {
      inside = true;
    } else if (is_end_marker(line)) {
      inside = false;
    } else if (!inside) {
      out.append(line);
      out += '\n';
    }
  }
  return out;
}

std::string start_marker_pattern() {
  std::string space = "([[:space:]]";
  for (auto wide : kWideSpaces) space += fmt::format("|{}", wide);
  space += ")*";
  return fmt::format("^{}({}|{}){}$", space, ere_escaped("# Zorv Block Start"),
                     ere_escaped(start_marker_second()), space);
}

std::optional<json::Json> read_data(const std::filesystem::path& data_file) {
  auto bytes = files::read_file(data_file, files::Links::Follow);
  if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
  auto doc = json::parse(*bytes);
  if (!doc || !doc->is_object()) return std::nullopt;
  return std::move(*doc);
}

void purge_legacy_backups_sync(const std::optional<std::filesystem::path>& folder) {
  std::error_code ec;
  std::filesystem::remove(platform::SystemPaths::resolve(kHostsBackup), ec);
  if (folder) std::filesystem::remove_all(*folder / "backups", ec);
}

bool has_localhost_entry(std::string_view hosts) {
  for (auto line : text::split_lines(hosts))
    if (line_has_localhost_entry(line)) return true;
  return false;
}

CleanUpResult clean_up_when_pending() {
  ensure_launch_snapshot();
  if (!migration_pending_uncached()) return {true, false};
  const ElevatedOutcome outcome = run_elevated_migration(std::nullopt);
  return {outcome.migrated && !migration_pending_uncached(), outcome.cancelled};
}

void stamp_version(const data::AppDataDirResolver& app, std::string_view version) {
  auto written = setting_edit::edit(
      app, [&](const std::filesystem::path&, json::Json&, json::Json& settings) -> Status {
        settings["migrationRanAtVersion"] = std::string(version);
        settings["migrationRanAt"] = setting_edit::now_ms();
        return ok_status();
      });
  if (!written) {
    auto path = data::canonical_data_path(app);
    log::warn(kLogTarget, "failed to persist migrationRanAtVersion at {}: {}",
              text::debug_quote(path ? path->string() : std::string()), written.error());
  }
}

bool run_upgrade_migration(platform::shell::App& app) {
  const data::ShellDataDir dirs(app);
  auto path = data::canonical_data_path(dirs);
  ensure_launch_snapshot();
  if (migration_pending_uncached()) {
    std::optional<std::filesystem::path> folder;
    if (path) folder = path->parent_path();
    if (!run_elevated_migration(folder).migrated) return false;
    if (migration_pending_uncached()) {
      log::warn(kLogTarget, "elevated migration returned ok but residue is still present");
      return false;
    }
  }
  stamp_version(dirs, identity::kPackageVersion);
  return true;
}

bool strip_hosts_markers() {
  return run_when_pending(false);
}
bool uninstall_legacy_helper() {
  return run_when_pending(true);
}
bool strip_hosts_markers_sync() {
  return run_when_pending(false);
}
bool uninstall_legacy_helper_sync() {
  return run_when_pending(true);
}

nlohmann::ordered_json to_json(const OnboardingState& state) {
  nlohmann::ordered_json out;
  out["migrated_this_launch"] = state.migrated_this_launch;
  out["migration_pending"] = state.migration_pending;
  out["show_upgrade_welcome"] = state.show_upgrade_welcome;
  out["extension_compliant"] = state.extension_compliant;
  out["browsers"] = profile_scan::to_json(state.browsers);
  return out;
}

OnboardingState onboarding_state(platform::shell::App&) {
  ensure_launch_snapshot();
  OnboardingState state;
  state.migration_pending = migration_pending_uncached();
  state.migrated_this_launch =
      MIGRATION_WAS_PENDING_AT_LAUNCH.load() == 1 && !state.migration_pending;
  state.show_upgrade_welcome = state.migrated_this_launch;
  state.browsers = profile_scan::scan_for_onboarding();
  state.extension_compliant = profile_scan::compliant(state.browsers);
  return state;
}

}  // namespace zorv::commands::migration
