// The browser-profile scan: whether each browser runs, is installed and has the extension
// installed, enabled and allowed where it must be, read from the browsers' own files.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/data.h"
#include "enforcer/browser_key.h"
#include "support/result.h"

namespace zorv::profile_scan {

// The log target of every source of this module.
inline constexpr std::string_view kLogTarget = "zorv_block_lib::profile_scan";

struct ProfileStatus {
  std::string name;
  bool isDefault = false;
  bool installed = false;
  std::optional<bool> enabled;
  std::optional<bool> privateBrowsing;
  std::optional<bool> websiteAccessAll;
  std::optional<std::string> note;
};

struct SafariDuplicateExtensions {
  bool detected = false;
};
// "SafariDuplicateExtensions { detected: true }"
std::string debug_string(const SafariDuplicateExtensions& value);
// "Some(SafariDuplicateExtensions { detected: true })" or "None".
std::string debug_string(const std::optional<SafariDuplicateExtensions>& value);

struct BrowserStatus {
  bool present = false;
  bool installed = false;
  std::vector<ProfileStatus> profiles;
  std::optional<std::string> error;
  std::optional<SafariDuplicateExtensions> duplicateExtensions;
  bool needsFdaAccess = false;
  bool nativeHostReady = false;
};

struct ScanResult {
  BrowserStatus firefox, chrome, brave, edge, safari;
};
BrowserStatus& status_of(ScanResult& result, enforcer::BrowserKey key);
const BrowserStatus& status_of(const ScanResult& result, enforcer::BrowserKey key);

nlohmann::ordered_json to_json(const ProfileStatus& profile);
nlohmann::ordered_json to_json(const BrowserStatus& browser);
nlohmann::ordered_json to_json(const ScanResult& result);

// A process whose whole name equals one of `names`, ASCII letters folded. Read fresh, unless a
// ProcessListing lives on this thread and the names are the scans' own.
bool is_process_running(const std::vector<std::string_view>& names);

// While one lives, the scans on its thread read the process table once: the first question lists
// the processes of every browser the scans look for, later ones answer from that list. An inner
// one defers to the outer; scans on other threads read their own.
class ProcessListing {
 public:
  ProcessListing();
  ~ProcessListing();
  ProcessListing(const ProcessListing&) = delete;
  ProcessListing& operator=(const ProcessListing&) = delete;

  // The names of the processes listed, read at the first call.
  const std::vector<std::string>& names();

 private:
  bool owner_ = false;
  std::optional<std::vector<std::string>> names_;
};

// Whether no running browser falls short of what the extension needs.
bool compliant(const ScanResult& result);

// Firefox's bundle in "/Applications" or in the home folder's "Applications".
bool firefox_app_installed();
// Firefox's host manifest names the running executable. Only reads.
bool firefox_native_host_ready();

// --- Chrome, Brave, Edge ---

enum class ChromiumBrowser { Chrome, Brave, Edge };

struct ChromiumConstants {
  std::vector<std::string_view> process_names;
  std::string_view bundle;
  std::string_view user_data;  // relative to the Application Support folder
};
const ChromiumConstants& constants(ChromiumBrowser browser);
// The browser's user-data folder relative to the home folder; the install hints and host manifests
// live in it too.
std::filesystem::path user_data_folder(ChromiumBrowser browser);

// The browser's bundle in "/Applications" or in the home folder's "Applications".
bool app_installed(ChromiumBrowser browser);
// Nothing only when the home folder cannot be determined.
std::optional<BrowserStatus> scan_chromium(ChromiumBrowser browser);

// The extension settings under "extensions"→"settings" of one preference file, only for the
// given identifiers; nothing when the text is not valid JSON. The rest of the file is checked
// but never kept, so a large file costs no more memory than its own text.
std::optional<nlohmann::json> chromium_extension_settings(std::string_view text,
                                                          const std::vector<std::string>& ids);

// --- Firefox ---

std::optional<BrowserStatus> scan_firefox();

// --- Safari ---

struct SafariPlistState {
  bool found = false;
  bool enabled = false;
  bool private_browsing = false;
  bool website_access_all = false;
};

class SafariPlistScanError {
 public:
  enum class Kind { NotFound, PermissionDenied, Other };
  static SafariPlistScanError not_found() { return {Kind::NotFound, {}}; }
  static SafariPlistScanError permission_denied() { return {Kind::PermissionDenied, {}}; }
  static SafariPlistScanError other(std::string text) { return {Kind::Other, std::move(text)}; }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  std::string note() const;

 private:
  SafariPlistScanError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

// An errno value as one of the three kinds.
SafariPlistScanError safari_plist_io_error(int errnum);

struct SafariPlistEntry {
  std::string name;
  bool is_default = false;
  std::filesystem::path path;
};
struct SafariPlistPaths {
  std::vector<SafariPlistEntry> entries;
  std::optional<SafariPlistScanError> error;  // of listing the profiles folder
};
SafariPlistPaths safari_extensions_plist_paths();

std::variant<SafariPlistState, SafariPlistScanError> scan_safari_extensions_plist_at(
    const std::filesystem::path& path);

BrowserStatus scan_safari();

// The folder whose "../PlugIns/Zorv Focus Extension.appex" the duplicate check looks for is found
// from the running executable; tests point it elsewhere (empty: the real one).
void set_executable_path_for_tests(std::optional<std::filesystem::path> path);

// --- Entry points ---

// Every browser read in full.
ScanResult scan();
// The enforcer's scan: only the running browsers, and of the four with a choice only those on
// the extension method.
ScanResult scan_filter(const std::set<enforcer::BrowserKey>& running,
                       const commands::data::AppDataDirResolver& app);
// Firefox in full with its host manifest kept in step; the others in full only on the extension
// method, else only running and installed.
ScanResult scan_for_onboarding();

}  // namespace zorv::profile_scan
