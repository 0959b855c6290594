#include "commands/diagnostics.h"

#include <fmt/format.h>

#include <algorithm>

#include "blocking_method/blocking_method.h"
#include "commands/app_blocking.h"
#include "commands/data.h"
#include "commands/grace.h"
#include "commands/migration.h"
#include "commands/web_automation.h"
#include "cross_app_consent/cross_app_consent.h"
#include "native_host/frame.h"
#include "native_host/host.h"
#include "native_host/payload_cache.h"
#include "platform/paths.h"
#include "platform/shell/login_item.h"
#include "profile_scan/profile_scan.h"
#include "support/identity.h"
#include "support/json.h"
#include "support/text.h"

namespace zorv::commands::diagnostics {
namespace {

namespace fs = std::filesystem;
using OJson = nlohmann::ordered_json;
namespace wa = zorv::web_automation;

#ifdef NDEBUG
constexpr const char* kBuildMode = "release";
#else
constexpr const char* kBuildMode = "debug";
#endif

#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#else
constexpr const char* kArch = "unknown";
#endif

std::optional<fs::path> data_path(const data::ShellDataDir& dirs) {
  auto path = data::canonical_data_path(dirs);
  if (!path) return std::nullopt;
  return *path;
}

OJson residue_items() {
  OJson items = OJson::array();
  const std::string_view hosts_name = migration::kHostsFile;
  auto hosts = files::read_file(platform::SystemPaths::resolve(hosts_name), files::Links::Follow);
  // Bytes, as the pending check reads them: a Latin-1 comment must not hide the markers.
  if (hosts && migration::hosts_text_has_marker(*hosts))
    items.push_back(fmt::format("v1.x markers in {}", hosts_name));
  // Named as the user's system knows them, not by where a test root put them.
  for (auto file : migration::kHelperFiles)
    if (migration::helper_file_exists(file)) items.push_back(std::string(file));
  return items;
}

OJson migration_info(const data::ShellDataDir& dirs) {
  OJson out;
  out["residue_items"] = residue_items();
  out["came_from_v1x"] = migration::user_came_from_v1x();
  out["ran_at_version"] = nullptr;
  out["ran_at_ms"] = nullptr;
  auto path = data_path(dirs);
  auto doc = path ? migration::read_data(*path) : std::nullopt;
  if (!doc) return out;
  auto settings = doc->find("settings");
  if (settings == doc->end() || !settings->is_object()) return out;
  if (auto v = settings->find("migrationRanAtVersion"); v != settings->end() && v->is_string())
    out["ran_at_version"] = v->get<std::string>();
  if (auto v = settings->find("migrationRanAt"); v != settings->end() && v->is_number_unsigned())
    out["ran_at_ms"] = v->get<std::uint64_t>();
  else if (v != settings->end() && v->is_number_integer() && v->get<std::int64_t>() >= 0)
    out["ran_at_ms"] = static_cast<std::uint64_t>(v->get<std::int64_t>());
  return out;
}

OJson fda_info(const profile_scan::ScanResult& scan) {
  const auto method =
      blocking_method::method_for_key_at_path(data::canonical_data_path_static(), "safari");
  // Both are read whatever the method: the probe logs its line, the label reads the marker as
  // the scan left it.
  const bool readable = cross_app_consent::safari_extensions_plist_readable();
  const std::string label = cross_app_consent::safari_fda_onboarding_choice_label();
  OJson out;
  if (method != blocking_method::BlockingMethod::Extension) {
    out["applicable"] = false;
    out["onboarding_choice"] = "";
    return out;
  }
  out["applicable"] = true;
  out["live_granted"] = readable;
  out["safari_plist_readable"] = readable;
  out["onboarding_choice"] = label;
  out["safariNeedsFdaAccess"] = scan.safari.needsFdaAccess;
  return out;
}

OJson automation_info(platform::shell::App& app) {
  std::vector<wa::PermissionInfo> remembered;
  if (auto state = app.state<web_automation::WebAutomationState>()) {
    // Only the copy happens under the lock; the probes below run without it.
    std::lock_guard lock(state->mutex);
    if (state->handle) remembered = state->handle->permission_status();
  }
  const auto running = wa::running_supported_browsers();
  OJson browsers = OJson::array();
  for (auto browser : wa::SupportedBrowser::ALL) {
    std::optional<wa::PermissionState> cached;
    for (const auto& info : remembered)
      if (info.browser == browser) cached = info.state;
    const auto state = wa::resolve_permission_state_for_status(
        browser, cached, std::ranges::find(running, browser) != running.end(), false);
    OJson row;
    row["label"] = browser.label();
    row["state"] = wa::to_string(state);
    browsers.push_back(std::move(row));
  }
  OJson out;
  out["applicable"] = true;
  if (!browsers.empty()) out["browsers"] = std::move(browsers);
  return out;
}

OJson current_blocking(platform::shell::App& app, const data::ShellDataDir& dirs) {
  OJson out;
  out["domains"] = OJson::array();
  out["domains_left_out"] = 0;
  out["blocks"] = OJson::array();
  if (auto path = data_path(dirs)) {
    const auto payload = native_host::shared_payloads().current(*path);
    // The host's own message, cut as the host cuts it: the report shows what the extension gets.
    auto sent = native_host::encode_within(*payload);
    auto message = OJson::parse(sent.text, nullptr, false);
    if (!message.is_discarded()) {
      out["domains"] = std::move(message["blocklist"]);
      out["blocks"] = std::move(message["blocks"]);
    }
    out["domains_left_out"] = payload->blocklist.size() - sent.domains_sent;
  }
  std::vector<std::string> apps;
  if (auto watcher = app.state<app_blocking::AppWatcherState>()) {
    std::lock_guard lock(watcher->mutex);
    if (watcher->handle) apps = watcher->handle->current_apps();
  }
  out["apps"] = std::move(apps);
  return out;
}

OJson app_data(const data::ShellDataDir& dirs) {
  OJson out;
  // The file the application reads, so a report beside a failed load names the file that failed.
  auto path = data::data_file_to_read(dirs);
  out["path"] = path ? OJson(text::utf8_lossy(path->string())) : OJson(nullptr);
  out["pretty_json"] = nullptr;
  out["error"] = nullptr;
  if (!path) {
    out["error"] = path.error();
    return out;
  }
  const std::string shown = text::utf8_lossy(path->string());
  auto bytes = files::read_file(*path, files::Links::Follow);
  if (!bytes) {
    out["error"] = fmt::format("failed to read {}: {}", shown, bytes.error());
  } else if (!text::is_valid_utf8(*bytes)) {
    out["error"] = fmt::format("failed to read {}: stream did not contain valid UTF-8", shown);
  } else if (auto doc = json::parse(*bytes)) {
    out["pretty_json"] = json::dump_pretty(*doc);
  } else {
    out["pretty_json"] = *bytes;
  }
  return out;
}

// The last kRecentLogLines lines, oldest first; none when the file cannot be read as UTF-8.
std::vector<std::string> last_log_lines(const fs::path& path) {
  // Regular files only: a FIFO or a folder gives nothing at once.
  auto bytes = files::read_file(path, files::Links::Follow);
  if (!bytes || !text::is_valid_utf8(*bytes)) return {};
  auto lines = text::split_lines(*bytes);
  const std::size_t first = lines.size() > kRecentLogLines ? lines.size() - kRecentLogLines : 0;
  return {lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end()};
}

}  // namespace

std::vector<std::string> read_recent_log_lines(const ModificationTime& mtime) {
  auto logs = platform::logs_dir();
  if (!logs) return {};
  const fs::path dir = *logs / identity::kAppIdentifier;
  struct Candidate {
    fs::path path;
    files::FileTime time;
  };
  std::vector<Candidate> candidates;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return {};
  // An entry the listing reports as an error is skipped, not the rest of the folder.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) continue;
    const fs::path& path = it->path();
    if (path.filename().extension() != ".log") continue;
    // Read once per candidate: a time that changed between comparisons would leave the sort
    // without a consistent order.
    candidates.push_back({path, mtime(path).value_or(files::FileTime{})});
  }
  if (candidates.empty()) return {};
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.time < b.time; });
  return last_log_lines(candidates.back().path);
}

std::vector<std::string> read_host_log_lines() {
  auto path = native_host::host_log_path();
  return path ? last_log_lines(*path) : std::vector<std::string>{};
}

SystemDiagnostics get_system_diagnostics(platform::shell::App& app) {
  const data::ShellDataDir dirs(app);
  SystemDiagnostics out;
  out["app"] = {{"version", identity::kPackageVersion},
                {"build_mode", kBuildMode},
                {"os", "linux"},
                {"arch", kArch}};
  out["migration"] = migration_info(dirs);
  // The scan runs before the marker is read: it may mark a granted choice "revoked".
  const auto scan = profile_scan::scan();
  out["fda"] = fda_info(scan);
  out["browsers"] = profile_scan::to_json(scan);
  out["enforcer"] = {{"grace_seconds", grace::get_extension_grace_seconds(dirs)}};
  auto enabled = app.login_item().is_enabled();
  out["autostart"] = {{"enabled", enabled && *enabled}};
  out["automation"] = automation_info(app);
  out["recent_log"] = read_recent_log_lines();
  out["host_log"] = read_host_log_lines();
  out["current_blocking"] = current_blocking(app, dirs);
  out["app_data"] = app_data(dirs);
  return out;
}

}  // namespace zorv::commands::diagnostics
