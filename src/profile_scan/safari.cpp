// Safari: the extension's state from each profile's "Extensions.plist", behind the Full Disk
// Access gate, and the check for the maker's second Safari extension running beside ours.
#include <plist/plist.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "cross_app_consent/cross_app_consent.h"
#include "platform/full_disk_access.h"
#include "platform/paths.h"
#include "profile_scan/profile_scan.h"
#include "safari_services/safari_services.h"
#include "support/identity.h"
#include "support/log.h"
#include "support/plist.h"
#include "support/text.h"

#ifndef ZORV_APPLE_TEAM_ID
#error "ZORV_APPLE_TEAM_ID is a build setting"
#endif

namespace zorv::profile_scan {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOwnBundleId = identity::kSafariExtensionBundleId;
constexpr std::string_view kSiblingBundleId = "com.yarrowfell.calm-garden.calm-garden";
constexpr std::string_view kTeamId = ZORV_APPLE_TEAM_ID;
constexpr std::string_view kDefaultProfileName = "(Default Safari profile)";
constexpr const char* kSafariData = "Library/Containers/com.apple.Safari/Data/Library/Safari";
constexpr const char* kAppex = "PlugIns/Zorv Focus Extension.appex";

std::string safari_key(std::string_view bundle_id) {
  return std::string(bundle_id) + " (" + std::string(kTeamId) + ")";
}

std::mutex exe_mutex;
std::optional<fs::path>& exe_override() {
  static std::optional<fs::path> path;
  return path;
}

std::optional<fs::path> executable_path() {
  {
    std::lock_guard lock(exe_mutex);
    if (exe_override()) return exe_override();
  }
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

namespace fda = platform::full_disk_access;

SafariPlistScanError from_io(const fda::IoError& error) {
  switch (error.kind) {
    case fda::IoErrorKind::NotFound:
      return SafariPlistScanError::not_found();
    case fda::IoErrorKind::PermissionDenied:
      return SafariPlistScanError::permission_denied();
    case fda::IoErrorKind::Other:
      break;
  }
  return SafariPlistScanError::other(error.text);
}

// The whole list read and parsed, its root a dictionary.
std::variant<plist::Node, SafariPlistScanError> load_plist(const fs::path& path) {
  auto read = fda::read_file(path);
  if (!read) return from_io(read.error());
  auto root = plist::parse(*read);
  if (!root) return SafariPlistScanError::other(root.error());
  if (plist_get_node_type(root->get()) != PLIST_DICT)
    return SafariPlistScanError::other("root is not a dictionary");
  return std::move(*root);
}

// An extension's dictionary unless it is missing, of another type or marked removed.
plist_t live_entry(plist_t root, std::string_view bundle_id) {
  plist_t entry = plist_dict_get_item(root, safari_key(bundle_id).c_str());
  if (!entry || plist_get_node_type(entry) != PLIST_DICT) return nullptr;
  if (plist_dict_get_item(entry, "RemovedDate")) return nullptr;
  return entry;
}

bool bool_item(plist_t dict, const char* key) {
  plist_t item = plist_dict_get_item(dict, key);
  if (!item || plist_get_node_type(item) != PLIST_BOOLEAN) return false;
  std::uint8_t value = 0;
  plist_get_bool_val(item, &value);
  return value != 0;
}

bool has_all_websites_origin(plist_t dict, const char* key) {
  plist_t origins = plist_dict_get_item(dict, key);
  if (!origins || plist_get_node_type(origins) != PLIST_DICT) return false;
  return plist_dict_get_item(origins, "*://*/*") || plist_dict_get_item(origins, "<all_urls>");
}

struct Flags {
  bool enabled = false, private_browsing = false, website_access_all = false;
  auto operator<=>(const Flags&) const = default;
};

Flags read_flags(plist_t entry) {
  return {bool_item(entry, "Enabled"), bool_item(entry, "AllowInPrivateBrowsing"),
          has_all_websites_origin(entry, "GrantedPermissionOrigins") &&
              !has_all_websites_origin(entry, "RevokedPermissionOrigins")};
}

ProfileStatus failed_entry(std::string name, bool is_default, std::string note) {
  ProfileStatus p;
  p.name = std::move(name);
  p.isDefault = is_default;
  p.enabled = false;
  p.privateBrowsing = false;
  p.websiteAccessAll = false;
  p.note = std::move(note);
  return p;
}

bool own_extension_in_app() {
  auto exe = executable_path();
  if (!exe || !exe->has_parent_path() || !exe->parent_path().has_parent_path()) return false;
  std::error_code ec;
  return fs::is_directory(exe->parent_path().parent_path() / kAppex, ec);
}

std::optional<SafariDuplicateExtensions> duplicate_check() {
  const bool in_app = own_extension_in_app();
  bool own_enabled_somewhere = false, own_present = false, sibling_enabled = false;
  for (const auto& entry : safari_extensions_plist_paths().entries) {
    log::info(kLogTarget, "tcc-probe: about to read (Safari duplicate scan) {}",
              text::debug_escape(entry.path.string()));
    auto loaded = load_plist(entry.path);
    if (auto* error = std::get_if<SafariPlistScanError>(&loaded)) {
      if (error->kind() != SafariPlistScanError::Kind::NotFound)
        log::info(kLogTarget, "safari duplicate scan skipped for {}: {}",
                  text::debug_escape(entry.path.string()), error->note());
      continue;
    }
    plist_t root = std::get<plist::Node>(loaded).get();
    if (plist_t own = live_entry(root, kOwnBundleId)) {
      own_present = true;
      own_enabled_somewhere = own_enabled_somewhere || bool_item(own, "Enabled");
    }
    if (plist_t sibling = live_entry(root, kSiblingBundleId))
      sibling_enabled = sibling_enabled || bool_item(sibling, "Enabled");
  }
  bool own_counts = own_enabled_somewhere;
  if (!own_counts && (in_app || own_present)) {
    auto state = safari_services::extension_state(kOwnBundleId);
    own_counts = std::holds_alternative<bool>(state) && std::get<bool>(state);
  }
  if (sibling_enabled && (in_app || own_present) && own_counts)
    return SafariDuplicateExtensions{true};
  return std::nullopt;
}

}  // namespace

std::string SafariPlistScanError::note() const {
  switch (kind_) {
    case Kind::NotFound:
      return "Safari extension settings plist not found";
    case Kind::PermissionDenied:
      return "Full Disk Access required";
    case Kind::Other:
      break;
  }
  return "Could not read Safari extension settings: " + text_;
}

SafariPlistScanError safari_plist_io_error(int errnum) {
  return from_io(fda::io_error(errnum));
}

void set_executable_path_for_tests(std::optional<fs::path> path) {
  std::lock_guard lock(exe_mutex);
  exe_override() = std::move(path);
}

SafariPlistPaths safari_extensions_plist_paths() {
  SafariPlistPaths out;
  auto home = platform::home_dir();
  if (!home) return out;
  const fs::path safari = *home / kSafariData;
  out.entries.push_back(
      {std::string(kDefaultProfileName), true, safari / "WebExtensions" / "Extensions.plist"});

  const fs::path profiles = safari / "Profiles";
  log::info(kLogTarget, "tcc-probe: about to list (Safari profiles container) {}",
            profiles.string());
  auto listed = fda::list_folder(profiles);
  if (!listed) {
    if (listed.error().kind != fda::IoErrorKind::NotFound) out.error = from_io(listed.error());
    return out;
  }
  for (const auto& folder : *listed) {
    auto kind = fda::file_kind(profiles / folder);
    if (!kind || *kind != fda::FileKind::Folder) continue;
    const fs::path plist = profiles / folder / "WebExtensions" / "Extensions.plist";
    if (!fda::file_kind(plist)) continue;
    out.entries.push_back(
        {text::is_valid_utf8(folder) ? "Safari profile " + folder : "Safari profile", false,
         plist});
  }
  return out;
}

std::variant<SafariPlistState, SafariPlistScanError> scan_safari_extensions_plist_at(
    const fs::path& path) {
  log::info(kLogTarget, "tcc-probe: about to read (Safari WebExtensions plist) {}",
            text::debug_escape(path.string()));
  auto loaded = load_plist(path);
  if (auto* error = std::get_if<SafariPlistScanError>(&loaded)) return std::move(*error);
  plist_t root = std::get<plist::Node>(loaded).get();
  SafariPlistState state;
  std::optional<Flags> best;
  for (auto id : {kOwnBundleId, kSiblingBundleId}) {
    plist_t entry = live_entry(root, id);
    if (!entry) continue;
    Flags flags = read_flags(entry);
    if (!best || flags > *best) best = flags;
  }
  if (best) {
    state.found = true;
    state.enabled = best->enabled;
    state.private_browsing = best->private_browsing;
    state.website_access_all = best->website_access_all;
  }
  return state;
}

BrowserStatus scan_safari() {
  using cross_app_consent::SafariFdaChoice;
  log::info(kLogTarget, "tcc-probe: profile_scan::scan_safari() entered");
  BrowserStatus status;
  status.present = is_process_running({"Safari"});
  status.installed = true;

  const auto marker = cross_app_consent::safari_fda_choice();
  bool needs_access = marker == SafariFdaChoice::Revoked;
  bool effective =
      marker == SafariFdaChoice::Granted || cross_app_consent::safari_extensions_plist_readable();
  bool gate_failed = !effective;
  if (gate_failed) {
    needs_access = true;
    log::info(kLogTarget, "tcc-probe: scan_safari skipping plist (Safari FDA not effective)");
  } else {
    auto refused = [&] {
      cross_app_consent::clear_fda_marker_on_safari_plist_denied();
      effective = false;
      needs_access = true;
    };
    auto paths = safari_extensions_plist_paths();
    for (const auto& entry : paths.entries) {
      auto read = scan_safari_extensions_plist_at(entry.path);
      if (auto* state = std::get_if<SafariPlistState>(&read)) {
        ProfileStatus p;
        p.name = entry.name;
        p.isDefault = entry.is_default;
        p.installed = state->found;
        p.enabled = state->enabled;
        p.privateBrowsing = state->private_browsing;
        p.websiteAccessAll = state->website_access_all;
        status.profiles.push_back(std::move(p));
        continue;
      }
      const auto& error = std::get<SafariPlistScanError>(read);
      status.profiles.push_back(failed_entry(entry.name, entry.is_default, error.note()));
      if (!status.error) status.error = error.note();
      if (error.kind() == SafariPlistScanError::Kind::PermissionDenied) refused();
    }
    if (paths.error) {
      if (paths.error->kind() == SafariPlistScanError::Kind::PermissionDenied) refused();
      if (!status.error) status.error = paths.error->note();
      status.profiles.push_back(failed_entry("Safari profiles", false, paths.error->note()));
    }
  }
  if (status.profiles.empty()) {
    const std::string note = gate_failed ? SafariPlistScanError::permission_denied().note()
                                         : SafariPlistScanError::not_found().note();
    status.profiles.push_back(failed_entry(std::string(kDefaultProfileName), true, note));
    status.error = note;
  }
  if (effective) status.duplicateExtensions = duplicate_check();

  const bool revoked_now = cross_app_consent::safari_fda_choice() == SafariFdaChoice::Revoked;
  log::info(kLogTarget,
            "tcc-probe: profile_scan::scan_safari() exited (running={}, has_fda={}, duplicate={})",
            status.present, effective, debug_string(status.duplicateExtensions));
  status.needsFdaAccess = needs_access || revoked_now;
  return status;
}

}  // namespace zorv::profile_scan
